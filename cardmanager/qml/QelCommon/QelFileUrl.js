.pragma library
// A file URL from a file dialog as a path: the scheme goes, the path's
// own leading slash stays (the Windows build also drops the slash before
// the drive letter).
function urlToPath(url) {
    var prefix = Qt.platform.os === "windows" ? "file:///" : "file://"
    return url.indexOf(prefix) === 0 ? url.substring(prefix.length) : url
}
