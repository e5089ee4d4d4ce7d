// Keeps the library non-empty while its folder fills.
namespace qelstd { int commonAnchor = 0; }
