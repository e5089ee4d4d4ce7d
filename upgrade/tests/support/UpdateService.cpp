/*
 * Runs the scripted service as a child process and steers it through files in a temporary folder.
 * Answers, served files, delivery modes and redirects are written there, and the recorded requests
 * are read back from there, so a test can change the behaviour while the child runs. Only the port
 * number travels another way, over a pipe read once in the constructor. With TLS, the certificate
 * and key come from the shared TestPki.
 */
#include "UpdateService.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "common/QelHelpers.h"

const TestPki& TestPki::Get()
{
    // Declared before `pki`, whose initializer writes into it. Being static, the folder keeps the
    // certificate files in place until the program ends.
    static TempDir dir;
    static TestPki pki = [] {
        TestPki made;
        const std::string d = ShellQuote(dir.path());
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The subjectAltName entry matters because clients connect by IP address, and TLS
        // libraries match that against an IP entry in the certificate.
        WriteFile(dir.file("server.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // The && chain stops at the first failing step, and 2>&1 moves openssl's messages into the
        // output that RunCommand puts in its exception. Only the first CA signs the server
        // certificate; -nodes leaves the keys without a passphrase.
        RunCommand("cd " + d + " && openssl req -x509 -days 2" + ec +
                   " -keyout ca.key -out ca.pem -subj '/CN=Test Update CA' 2>&1"
                   " && openssl req -x509 -days 2" + ec +
                   " -keyout other.key -out other-ca.pem -subj '/CN=Other Test CA' 2>&1"
                   " && openssl req -new" + ec + " -keyout server.key -out server.csr -subj '/CN=127.0.0.1' 2>&1"
                   " && openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                   " -extfile server.ext -out server.pem 2>&1");
        made.caCertificate = dir.file("ca.pem");
        made.serverCertificate = dir.file("server.pem");
        made.serverKey = dir.file("server.key");
        made.otherCaCertificate = dir.file("other-ca.pem");
        return made;
    }();
    return pki;
}

UpdateService::UpdateService(Transport transport) : transport_(transport)
{
    // Writes answer.json before the child starts, so the file is already there for the first
    // request.
    answer("");
    std::vector<std::string> args = {"python3", std::string(QEL_TEST_DIR) + "/support/update_service.py", "--dir",
                                     dir_.path()};
    if (transport == Transport::Tls) {
        const TestPki& pki = TestPki::Get();
        args.insert(args.end(), {"--cert", pki.serverCertificate, "--key", pki.serverKey});
    }
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // The child's standard output becomes the pipe, which is how the port printed by the
        // script reaches the parent.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // The pointers refer to the strings in `args`, which must stay unchanged until execvp; the
        // list has to end with a null pointer.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit skips the parent's exit handlers and buffered
        // output, which the fork duplicated.
        _exit(127);
    }
    // The parent must drop its own write end; otherwise the read below would never see the end of
    // the pipe if the child died without printing a port.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    // Blocks until the script prints its port, so a constructed service has a port number that
    // address() can use.
    if (pid_ < 0 || !stream || std::fscanf(stream, "%d", &port_) != 1 || port_ <= 0) {
        if (stream)
            fclose(stream);
        throw std::runtime_error("the update service did not start");
    }
    fclose(stream);
}

UpdateService::~UpdateService()
{
    if (pid_ > 0) {
        // waitpid collects the child before the members are destroyed, so `dir_` still exists for
        // as long as the child runs.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string UpdateService::address() const
{
    return std::string(transport_ == Transport::Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/cgi-bin/upgradeapp.cgi";
}

namespace {

std::string Base64Of(const std::string& body)
{
    // An empty body skips the encoder and yields an empty string. The encoder's buffer is owned
    // here and released with free, which accepts null.
    char* encoded = body.empty() ? nullptr
                                 : qel_base64_encode(reinterpret_cast<const unsigned char*>(body.data()),
                                                     static_cast<long>(body.size()), 0, nullptr);
    std::string text = encoded ? encoded : "";
    free(encoded);
    return text;
}

} // namespace

void UpdateService::answer(const std::string& body, const std::string& mode, int status, const std::string& contentType)
{
    // The values are pasted into JSON unescaped, so mode and content type must not contain quotes
    // or backslashes.
    writeAnswer(body, "\"mode\": \"" + mode + "\", \"status\": " + std::to_string(status) + ", \"content_type\": \"" +
                          contentType + "\"");
}

void UpdateService::answerSequence(const std::vector<std::string>& bodies)
{
    std::string steps;
    for (const std::string& body : bodies) {
        steps += std::string(steps.empty() ? "" : ", ") + "{\"body_b64\": \"" + Base64Of(body) + "\"}";
    }
    // "first" is the number of the next request, counted from 1: with three requests recorded it
    // is 4, so earlier requests do not use up steps of the sequence.
    const std::string json = "{\"sequence\": [" + steps + "], \"first\": " + std::to_string(requests().size() + 1) + "}";
    WriteFile(dir_.file("answer.json.new"), json);
    std::filesystem::rename(dir_.file("answer.json.new"), dir_.file("answer.json"));
}

void UpdateService::answerAnnouncing(const std::string& body, unsigned long long length)
{
    writeAnswer(body, "\"mode\": \"announce\", \"announce\": " + std::to_string(length));
}

void UpdateService::writeAnswer(const std::string& body, const std::string& fields)
{
    std::string json = "{\"body_b64\": \"" + Base64Of(body) + "\", " + fields + "}";
    WriteFile(dir_.file("answer.json.new"), json);
    // Renaming within one folder replaces the target in a single step, so the service reads either
    // the old answer or the new one, never half a file.
    std::filesystem::rename(dir_.file("answer.json.new"), dir_.file("answer.json"));
}

void UpdateService::serveFile(const std::string& urlPath, const std::string& content, unsigned long long announced)
{
    // `urlPath` must begin with a slash, since it is appended directly: "/dist/versions.xml" is
    // stored under "files/dist/versions.xml".
    WriteFile(dir_.file("files" + urlPath, true), content);
    // Serving a path again without an announced length removes the earlier announcement; removing
    // a file that does not exist is no error.
    if (announced > 0)
        WriteFile(dir_.file("announce" + urlPath, true), std::to_string(announced));
    else
        std::filesystem::remove(dir_.file("announce" + urlPath));
}

void UpdateService::deliver(const std::string& urlPath, const std::string& mode)
{
    if (mode.empty())
        std::filesystem::remove(dir_.file("delivery" + urlPath));
    else
        WriteFile(dir_.file("delivery" + urlPath, true), mode);
}

void UpdateService::redirect(const std::string& urlPath, const std::string& location)
{
    WriteFile(dir_.file("redirect" + urlPath, true), location);
}

std::vector<std::string> UpdateService::gets() const
{
    std::vector<std::string> paths;
    // A missing log is read as no GET requests so far.
    std::istringstream in(std::filesystem::exists(dir_.file("requests/gets.log")) ? ReadFile(dir_.file("requests/gets.log"))
                                                                                   : std::string());
    for (std::string line; std::getline(in, line);)
        paths.push_back(line);
    return paths;
}

std::vector<std::string> UpdateService::requests() const
{
    std::vector<std::string> bodies;
    // Relies on the request files being numbered without gaps from requests/0001.bin; the first
    // missing number ends the list.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "requests/%04d.bin", n);
        if (!std::filesystem::exists(dir_.file(name)))
            return bodies;
        bodies.push_back(ReadFile(dir_.file(name)));
    }
}

std::string UpdateService::requestHead(int n) const
{
    char name[40];
    std::snprintf(name, sizeof name, "requests/%04d.headers", n);
    // ReadFile throws if no request with this number has been recorded.
    return ReadFile(dir_.file(name));
}
