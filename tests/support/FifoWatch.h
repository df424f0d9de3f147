#pragma once
// Test helper: a FIFO at a path, for code that must not wait on one. Should
// the code under test block while opening or reading it, a watchdog thread
// opens the writing end after a few seconds and closes it again, so the
// reader sees the end of the file and the test ends (and fails) instead of
// hanging. Released() tells whether the watchdog had to step in.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoWatch {
public:
    explicit FifoWatch(const QString &path, std::chrono::seconds patience = std::chrono::seconds(5))
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_thread = std::thread([this, patience] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, patience, [this] { return m_done; }))
                return;
            // The reader is stuck: give it a writer that closes at once.
            m_released = true;
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    bool Made() const { return m_made; }
    // Ends the watch; true when the code under test never blocked on the FIFO.
    bool Stop()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
            }
            m_cv.notify_all();
            m_thread.join();
        }
        return !m_released;
    }
    bool Released() const { return m_released; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::atomic<bool> m_released{false};
};
