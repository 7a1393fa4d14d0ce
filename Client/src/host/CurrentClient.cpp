#include "host/CurrentClient.h"

#include "crash/GuardedEntry.h"

#include <utility>

namespace {

/// One login's client and worker thread.
///
/// It is kept alive by its own ClientUse until the client has been deleted. So a client that is still current when the
/// process ends is left alone, as it must be: its destructor waits for threads, and they are gone by then.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(const std::string& keyPath) : m_client(std::make_unique<CStunClient>(keyPath)) {}

    ClientUse beginUses()
    {
        m_ownUse.reset(m_client.get(), [self = shared_from_this()](CStunClient*) { self->m_unused.release(); });
        return m_ownUse;
    }

    bool startWorker()
    {
        m_worker = platform::Thread::start([self = shared_from_this()] { return self->WorkerThreadProc(); },
                                           platform::Thread::Priority::Highest);
        if (!m_worker)
            letGo(); // In the worker's place.
        return static_cast<bool>(m_worker);
    }

    void end(std::optional<Millis> timeout)
    {
        m_client->requestStop();
        m_client->endStatusWaits();
        if (!m_worker.join(timeout))
            m_outlivesLogout = true;
        m_worker = {};
        letGo();
    }

private:
    uint32_t WorkerThreadProc()
    {
        return runGuarded("DLL_TARN - WorkerThreadProc", [this] {
            m_client->RunEventLoop();
            letGo();
            return 0;
        });
    }

    /// The worker and the logout each call this once, and the later of the two deletes the client.
    void letGo()
    {
        if (!m_oneHasLetGo.exchange(true))
            return;
        m_ownUse.reset();
        m_unused.acquire();
        if (m_outlivesLogout)
            m_client->settings().disownCredentials();
        m_client.reset();
    }

    std::unique_ptr<CStunClient> m_client;
    ClientUse m_ownUse;
    platform::Semaphore m_unused;
    platform::Thread m_worker;
    std::atomic<bool> m_oneHasLetGo{false};
    std::atomic<bool> m_outlivesLogout{false};
};

struct Current {
    std::weak_ptr<CStunClient> client;
    LoginId login = 0;
    int debugLevel = 0;
};

platform::Guarded<Current> g_current;

// Under the library lock.
platform::RecursiveLock g_libraryLock;
std::shared_ptr<Session> g_session;
std::shared_ptr<MemoryLog> g_statusLog;

} // namespace

ClientUse useCurrentClient()
{
    return g_current.lock()->client.lock();
}

ClientUse useClientOf(LoginId login)
{
    const auto current = g_current.lock();
    return current->login == login ? current->client.lock() : nullptr;
}

void setDebugLevel(int level)
{
    const auto current = g_current.lock();
    current->debugLevel = level;
    if (const ClientUse client = current->client.lock())
        client->SetDebugLevel(level);
}

platform::RecursiveLock& libraryLock()
{
    return g_libraryLock;
}

std::optional<LoginId> startCurrentClient(const std::string& keyPath)
{
    g_session = std::make_shared<Session>(keyPath);
    LoginId login = 0;
    {
        const auto current = g_current.lock();
        current->client = g_session->beginUses();
        login = ++current->login;
        if (current->debugLevel != 0)
            setDebugLevel(current->debugLevel);
    }
    return g_session->startWorker() ? std::optional(login) : std::nullopt;
}

void removeCurrentClient(std::optional<Millis> timeout)
{
    g_current.lock()->client.reset();
    if (const auto session = std::exchange(g_session, nullptr))
        session->end(timeout);
}

void holdStatusLog()
{
    g_statusLog = openStatusLog();
}

void releaseStatusLog()
{
    g_statusLog.reset();
}
