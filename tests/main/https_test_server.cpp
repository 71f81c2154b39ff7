#include "https_test_server.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

std::vector<char*> c_argv(std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (std::string& word : argv)
        out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

// Runs a program to its end with its output on /dev/null; true when it exited with 0.
bool run(std::vector<std::string> argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = c_argv(argv);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace

std::string base64url(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : { 18, 12, 6, 0 })
            out += alphabet[(v >> shift) & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | (rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2)
            out += alphabet[(v >> 6) & 63];
    }
    return out;
}

HttpsTestServer& HttpsTestServer::instance()
{
    static HttpsTestServer server;
    return server;
}

HttpsTestServer::HttpsTestServer()
{
    char folder[] = "/tmp/kl-https-test-XXXXXX";
    if (!mkdtemp(folder)) {
        m_failure = "cannot make a temporary folder";
        return;
    }
    m_folder = folder;
    if (make_certificates())
        start();
}

HttpsTestServer::~HttpsTestServer()
{
    if (m_stdin >= 0)
        close(m_stdin); // the server ends when its input closes
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool HttpsTestServer::make_certificates()
{
    const std::string f = m_folder + "/";
    auto key_and_request = [&](const std::string& name, const std::string& subject) {
        return run({ "openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f + name + ".key", "-out", f + name + ".csr", "-subj", subject });
    };
    auto authority = [&](const std::string& name) {
        return run({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f + name + ".key", "-out", f + name + ".crt", "-days", "2", "-subj", "/CN=Kestrolane test " + name });
    };
    auto sign = [&](const std::string& name, const std::string& ca, const std::string& alt_names) {
        std::ofstream(f + name + ".ext") << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        return run({ "openssl", "x509", "-req", "-in", f + name + ".csr", "-CA", f + ca + ".crt", "-CAkey", f + ca + ".key",
            "-CAcreateserial", "-out", f + name + ".crt", "-days", "2", "-extfile", f + name + ".ext" });
    };
    bool made = authority("ca") && authority("other-ca")
        && key_and_request("trusted", "/CN=127.0.0.1") && sign("trusted", "ca", "IP:127.0.0.1,DNS:localhost")
        && key_and_request("other-authority", "/CN=127.0.0.1") && sign("other-authority", "other-ca", "IP:127.0.0.1,DNS:localhost")
        && key_and_request("other-name", "/CN=updates.elsewhere.example") && sign("other-name", "ca", "DNS:updates.elsewhere.example");
    if (!made)
        m_failure = "openssl could not make the test certificates";
    return made;
}

bool HttpsTestServer::start()
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        m_failure = "cannot make pipes";
        return false;
    }
    const std::string f = m_folder + "/";
    std::vector<std::string> argv { python(), std::string(KL_TEST_SUPPORT_DIR) + "/https_test_server.py", "--log", f + "requests.log",
        f + "trusted.crt", f + "trusted.key", f + "other-authority.crt", f + "other-authority.key", f + "other-name.crt", f + "other-name.key" };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args = c_argv(argv);
    int spawned = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (spawned != 0) {
        m_pid = -1;
        close(out[0]);
        m_failure = "cannot start python3";
        return false;
    }
    std::string line;
    pollfd ready { out[0], POLLIN, 0 };
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
        char buffer[256];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    std::istringstream words(line);
    for (int port; words >> port;)
        m_ports.push_back(port);
    if (!running())
        m_failure = "the test server did not report its ports";
    return running();
}

std::string HttpsTestServer::url(const std::string& path, Listener listener) const
{
    return "https://127.0.0.1:" + std::to_string(port(listener)) + path;
}

std::string HttpsTestServer::reply_url(int status, const std::string& body, Listener listener) const
{
    return url("/reply/" + std::to_string(status) + "/" + base64url(body), listener);
}

std::vector<std::string> HttpsTestServer::requests() const
{
    std::vector<std::string> paths;
    std::ifstream log(m_folder + "/requests.log");
    for (std::string line; std::getline(log, line);)
        paths.push_back(line);
    return paths;
}

} // namespace testing_support
