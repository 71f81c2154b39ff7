#pragma once
// Reading back what reached the private test print server: its jobs and their documents.
#include "test_helpers.hpp"

#include <cups/cups.h>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace print_server {

inline const char* env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

inline http_t* server()
{
    static http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    return http;
}

struct Job {
    int id = 0;
    int state = 0;
    std::string title;
};

// The newest job of a queue (id 0 when it has none).
inline Job newest_job(const char* queue)
{
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(server(), &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    Job newest;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id > newest.id)
            newest = { jobs[i].id, jobs[i].state, jobs[i].title ? jobs[i].title : "" };
    }
    cupsFreeJobs(count, jobs);
    return newest;
}

// The job once it has stopped moving (completed, cancelled or aborted).
inline Job finished_job(const char* queue, int id)
{
    for (int attempt = 0; attempt < 1200; ++attempt) {
        cups_job_t* jobs = nullptr;
        int count = cupsGetJobs2(server(), &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        Job found;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == id)
                found = { jobs[i].id, jobs[i].state, jobs[i].title ? jobs[i].title : "" };
        }
        cupsFreeJobs(count, jobs);
        if (found.state >= IPP_JSTATE_CANCELED)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// The document exactly as the server received it (the test server keeps job files).
inline bool fetch_document(int job_id, const std::string& path)
{
    ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(IPP_OP_CUPS_GET_DOCUMENT));
    std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", 1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ipp_t* response = cupsDoIORequest(server(), request, "/", -1, fd);
    close(fd);
    bool ok = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return ok;
}

// A raw file-device queue of the test's own on the test print server, so that tests running at the
// same time never see each other's jobs. Removed with the object.
class PrivateQueue {
public:
    PrivateQueue()
    {
        static int counter = 0;
        m_name = "kl-engine-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        m_added = kltest::run({ "lpadmin", "-h", env("CUPS_SERVER"), "-p", m_name, "-E", "-v", "file:/dev/null", "-m", "raw" }).exit_code == 0;
    }
    ~PrivateQueue()
    {
        if (m_added)
            kltest::run({ "lpadmin", "-h", env("CUPS_SERVER"), "-x", m_name });
    }
    PrivateQueue(const PrivateQueue&) = delete;
    PrivateQueue& operator=(const PrivateQueue&) = delete;
    bool added() const { return m_added; }
    const char* name() const { return m_name.c_str(); }

private:
    std::string m_name;
    bool m_added = false;
};

// libcups reads the user's home (and so the lpoptions holding the user's default printer) once per
// thread: a test program that prints gives the whole process a home of its own before anything
// prints, by registering this as a global test environment.
class PrivateHome : public ::testing::Environment {
public:
    explicit PrivateHome(std::string name) : m_name(std::move(name)) {}
    void SetUp() override
    {
        m_home = std::make_unique<kltest::ScratchFolder>(m_name);
        setenv("HOME", m_home->path().c_str(), 1);
        setenv("CUPS_SERVERROOT", m_home->path().c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
    }
    void TearDown() override { m_home.reset(); }

private:
    std::string m_name;
    std::unique_ptr<kltest::ScratchFolder> m_home;
};

} // namespace print_server

#define REQUIRE_PRINT_SERVER()                                                                                            \
    if (!print_server::env("CUPS_SERVER") || !print_server::env("KL_CUPS_FILE_QUEUE"))                                    \
        GTEST_SKIP() << "no test print server: start one with tests/support/test-services (scripts/test does)";
