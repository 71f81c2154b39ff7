/*
 * Makes two certificate authorities and three server certificates with openssl, starts a python
 * HTTPS server on them and hands the tests its addresses and request log. Everything happens in
 * the constructor, in order: private folder, certificates, server, ports. The first step that
 * fails leaves its reason in m_failure and the rest undone, so running() stays false. All files
 * live in the one folder, which the destructor removes after the server has been stopped.
 */
#include "https_test_server.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

bool run(const std::vector<std::string>& argv)
{
    return run_child(argv).exit_code == 0;
}

// Long enough for python to start cold under wine.
constexpr std::chrono::seconds SERVER_START_BOUND { 20 };

} // namespace

// Packs three bytes into four characters; one byte left over gives two characters and two give
// three, with no = padding, so the result fits into a URL path. "Hi" is 0x48 0x69, so v is
// 0x486900 and its top three groups are 18, 6 and 36: "SGk".
std::string base64url(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for an empty string.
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
    try {
        m_folder = make_private_folder(std::filesystem::temp_directory_path(), "kl-https-test-").string();
    } catch (const std::exception& e) {
        m_failure = e.what();
        return;
    }
    if (make_certificates())
        start();
}

HttpsTestServer::~HttpsTestServer()
{
    if (m_server) {
        m_server->close_input(); // the server ends when its input closes
        m_server->wait(std::chrono::seconds(5));
        m_server.reset();
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool HttpsTestServer::make_certificates()
{
    const std::string f = m_folder + "/";
    // RSA keys: wine's certificate check now and then finds a valid ECDSA signature invalid
    // ("signature not valid" from the chain check), which failed a run at random.
    auto key_and_request = [&](const std::string& name, const std::string& subject) {
        return run({ "openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes",
            "-keyout", f + name + ".key", "-out", f + name + ".csr", "-subj", subject });
    };
    auto authority = [&](const std::string& name) {
        return run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
            "-keyout", f + name + ".key", "-out", f + name + ".crt", "-days", "2", "-subj", "/CN=Kestrolane test " + name });
    };
    auto sign = [&](const std::string& name, const std::string& ca, const std::string& alt_names) {
        // The stream is a temporary, so the file is complete and closed before openssl reads it.
        std::ofstream(f + name + ".ext") << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        return run({ "openssl", "x509", "-req", "-in", f + name + ".csr", "-CA", f + ca + ".crt", "-CAkey", f + ca + ".key",
            "-CAcreateserial", "-out", f + name + ".crt", "-days", "2", "-extfile", f + name + ".ext" });
    };
    // Both authorities come first because `sign` reads their certificate and key; each request
    // likewise precedes its signing. The && chain stops at the first openssl that fails.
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
    const std::string f = m_folder + "/";
    // The certificate pairs follow the order of `Listener`: the ports are kept in the order the
    // server reports them, and `port()` uses the enum value as the index.
    m_server = BackgroundChild::start({ "python3", std::string(KL_TEST_SUPPORT_DIR) + "/https_test_server.py", "--log", f + "requests.log",
        f + "trusted.crt", f + "trusted.key", f + "other-authority.crt", f + "other-authority.key", f + "other-name.crt", f + "other-name.key" });
    if (!m_server) {
        m_failure = "cannot start python3";
        return false;
    }
    // A server silent for 20 seconds gives an empty line, hence no ports, and running() wants
    // exactly three.
    std::istringstream words(m_server->read_line(SERVER_START_BOUND).value_or(""));
    for (int port; words >> port;)
        m_ports.push_back(port);
    if (!running())
        m_failure = "the test server did not report its ports";
    return running();
}

std::string HttpsTestServer::url(const std::string& path, Listener listener) const
{
    return "https://localhost:" + std::to_string(port(listener)) + path;
}

std::string HttpsTestServer::reply_url(int status, const std::string& body, Listener listener) const
{
    // The body travels in the path, so a slash or space in it must be encoded: 500 and "broken"
    // give `/reply/500/YnJva2Vu`.
    return url("/reply/" + std::to_string(status) + "/" + base64url(body), listener);
}

// Reads the whole log again at each call, so a caller can compare counts before and after; with no
// log file yet the list is empty.
std::vector<std::string> HttpsTestServer::requests() const
{
    std::vector<std::string> paths;
    std::ifstream log(m_folder + "/requests.log");
    for (std::string line; std::getline(log, line);)
        paths.push_back(line);
    return paths;
}

} // namespace testing_support
