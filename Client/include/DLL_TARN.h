// DLL_TARN.dll: the core of a peer-to-peer virtual LAN client. This is the one header a host needs.
//
// Every export is extern "C" and cdecl, and is exported by its plain name. Texts are NUL-terminated 8-bit strings in
// the system code page. The library copies what it keeps of an argument and throws no exception at the host.
//
// Microsoft's linker links with the import library DLL_TARN.lib, which lies beside the DLL; on 32-bit x86 it binds the
// compiler's names, such as _VPNLogIn, to the plain ones. The structures keep their layout whatever packing the host
// compiles with (/Zp, #pragma pack).
//
// There are two ways to run a client:
//  - Login style: VPNLogIn, VPNLogIn_Async or LogInVPN make the library's one *current client* and run it on a worker
//    thread, until VPNLogOut or LogOutVPN. Exports without a client argument act on the current client.
//  - Instance style: CreateInstance makes a client that the host drives with RunStunClientEventOnce.
//
// Any thread may call any export, with one exception: never log in, log out, or step or release a client from inside a
// callback (the message box, a socket's receiving object), since the calling thread is in the middle of that client's
// work. Mind that a modal dialog runs the host's own timers. Callbacks may run under the client's lock, so they should
// be brief and must not wait for a thread that is in an export. A callback must not throw: no exception can pass
// through the library.
//
// The library's objects (CStunClient, CZorvaSocket) carry its compiler's type information, which need not be the
// host's: never use dynamic_cast or typeid on them.
//
// Once it has logged out, released its instances and closed its sockets, the host may call FreeLibrary at once: a
// thread that is still winding down keeps the DLL loaded.
#pragma once

#ifdef _WIN32
#define TARN_CALL __cdecl
#else
#define TARN_CALL
#endif

struct HWND__; // What HWND points to, so that this header needs no other.

/// A client. Hosts only pass the pointer back.
class CStunClient;

/// A client's login status.
enum StunClientStatus : int {
    READY_STATUS = 0,       ///< Not logged in and not searching; a login is usually about to start.
    REGISTERING_STATUS = 1, ///< Waiting for the relay server's answer.
    ONLINE_STATUS = 2,      ///< Logged in.
    REFUSED_STATUS = 3,     ///< The login was refused. The worker thread ends.
    SVRQUIT_STATUS = 4,     ///< No usable relay server; one is being looked for.
    RESERVED_STATUS = 5,    ///< Never entered.
    KICKOUT_STATUS = 6,     ///< Thrown out by the server. The worker thread ends.
    INDEX_QUERY_STATUS = 7, ///< From GetVPNStatus only: the search for a relay server is running.
};

/// Posted once to the notify window of each VPNLogIn_Async that returned 1. wParam is 1 when the login succeeded. It is
/// 0 when the login failed, and the library has logged out, or when a logout or another login called it off.
/// lParam is 0.
enum { WM_USER_VPN_LOGRESULT = 0x818 };

/// Shows a message to the user. Called on the thread that meets the condition: the host's own, inside an export, or
/// one of the library's. The texts are valid during the call. The library keeps the last callback it was given, for
/// all clients; null means that nothing is shown.
typedef void(TARN_CALL* MessageBoxCallback)(const char* title, const char* text);

/// A messaging socket, from CreateZorvaSocket. Two members talk through sockets of the same id.
///
/// To receive, the host derives a class of its own from this one and passes an object of it to SetRecvSink. The library
/// calls only that object's Send, with the sender's name in lower case, on the worker thread. The name and the data
/// are valid during the call, which may use Send, Close and CreateZorvaSocket.
///
/// Delivery is that of UDP: data may be lost or reordered, and a lost message is never sent again (only the slices of
/// one that is too long for a datagram get three tries). It is neither encrypted nor authenticated. *Flagged* data,
/// 16 bytes or more with bit 0x20 set in the byte at index 15 (as in most ordinary text), may go out over two paths at
/// once and so arrive twice.
class CZorvaSocket {
public:
    /// Sets the receiving object, which stays the host's; null drops what arrives. Once this returns, no other
    /// thread is in a call to the previous object.
    virtual void SetRecvSink(CZorvaSocket* sink, int reserved) = 0;

    /// Sends to a member of the group, through the client that is current now. Returns `length`, or -1 when nothing
    /// was sent: no current client, a negative length, null data with a length, or data that is too large.
    ///
    /// The largest size is 1984 bytes less the lengths of the group name, the two user names and the id in decimal.
    /// Each ';', ',' and '\' in a name counts twice.
    virtual int Send(const char* peer, const char* data, int length, int reserved) = 0;

    /// Closes and frees this socket. A socket stays valid until then, even after a logout, but receives only while the
    /// client that it was made under runs.
    virtual void Close() = 0;

protected:
    /// Compilers disagree on this slot, so neither side ever deletes the other's object.
    virtual ~CZorvaSocket() {}
};

// The structures that both sides read are laid out naturally, whatever packing the host has set.
#pragma pack(push, 8)

/// A text that the library hands out. `data` is never null and has a NUL after its `length` bytes.
struct TarnText {
    const char* data;
    unsigned int length;
};

struct TarnTextList {
    const TarnText* items;
    unsigned int count;
};

/// A listing of the home router's port mappings, from GetUPNPPortMapping.
///
/// The library overwrites the whole record and never reads it. Its texts and its list lie in the one block `storage`,
/// which is the host's: free it with LocalFree after every call, whatever that returned. It outlives FreeLibrary.
struct UPnPMappingResult {
    /// 8 once a listing has ended, well or badly. 0 before that, and when the search for a router could not begin.
    int status;

    /// The router's device description as it arrived, HTTP headers included. At most 128 KiB.
    TarnText description;

    /// "external port/protocol[description]-->internal address:internal port\r\n" per mapping, in the router's own
    /// encoding. At most 1000 lines, each shorter than 16 KiB. A listing that fails keeps the lines read until then.
    TarnTextList mappingLines;

    /// "Totally <count> mapping entries.\n" for a complete listing; otherwise what went wrong.
    TarnText errorText;

    /// Null only when memory ran out; the record is then empty.
    void* storage;
};

#pragma pack(pop)

// Every build that includes this header checks the layout, the library's and the host's alike. GCC, Clang and
// Microsoft's compiler all know __builtin_offsetof, which spares the header <cstddef>.
static_assert(sizeof(TarnText) == 2 * sizeof(void*) && __builtin_offsetof(TarnText, length) == sizeof(void*),
              "TarnText is laid out naturally");
static_assert(sizeof(TarnTextList) == 2 * sizeof(void*) && __builtin_offsetof(TarnTextList, count) == sizeof(void*),
              "TarnTextList is laid out naturally");
static_assert(__builtin_offsetof(UPnPMappingResult, description) == sizeof(void*) &&
                  __builtin_offsetof(UPnPMappingResult, mappingLines) == 3 * sizeof(void*) &&
                  __builtin_offsetof(UPnPMappingResult, errorText) == 5 * sizeof(void*) &&
                  __builtin_offsetof(UPnPMappingResult, storage) == 7 * sizeof(void*) &&
                  sizeof(UPnPMappingResult) == 8 * sizeof(void*),
              "UPnPMappingResult is laid out naturally");

extern "C" {

// ---- Instance style

/// Makes a client whose settings, `groupname`, `username` and `passwd` among them, lie under the registry key
/// `keyPath`. `passwd` is sent as it stands; a login stores the byte 0x01 and the password's MD5 digest there.
/// `*client` must be null or hold a client, which is deleted first. Returns 1 or 0.
int TARN_CALL CreateInstance(const char* keyPath, CStunClient** client, MessageBoxCallback callback);

/// Deletes a client made by CreateInstance and clears the pointer. No step of it may be running. Returns 1 or 0.
int TARN_CALL ReleaseInstance(CStunClient** client);

/// Runs one step of the client, about 100 ms when idle. One thread at a time per client. Returns 0 for null, else 1.
int TARN_CALL RunStunClientEventOnce(CStunClient* client);

// ---- Login style. These run one at a time: each waits for the one before it, also for a VPNLogIn that is waiting.

/// Replaces the current client and logs in. A null password means that of the last accepted login. Empty input or
/// input with a space is rejected with a popup. With a window, returns 1 as soon as the login is under way and posts
/// WM_USER_VPN_LOGRESULT later; without one, behaves as VPNLogIn.
int TARN_CALL VPNLogIn_Async(const char* group, const char* user, const char* password, MessageBoxCallback callback,
                             HWND__* hNotifyWin);

/// Logs in and waits for the outcome, ten minutes at most. Returns 1 when logged in, else 0. A login that fails ends in
/// a logout; input that is rejected leaves the current client alone.
int TARN_CALL VPNLogIn(const char* group, const char* user, const char* password, MessageBoxCallback callback);

/// Starts a login and neither waits nor reports. Returns 1 when the client runs, and stores it in `*client` unless that
/// is null. The client stays the library's and is valid until the next login or logout.
int TARN_CALL LogInVPN(const char* group, const char* user, const char* password, CStunClient** client,
                       MessageBoxCallback callback);

/// Stops and deletes the current client, if any. Returns 1. Deleting waits for the router to drop the port mapping (2 s
/// at most) and for a request to the index service that is under way (10 s for each of up to three addresses).
int TARN_CALL VPNLogOut();

/// As VPNLogOut, but waits for the worker thread at most `*timeoutMs` (null: no limit). A worker that takes longer
/// deletes the client itself; otherwise this call does, which the limit does not cover. Until that worker has ended it
/// may still call the host back. Returns 1.
int TARN_CALL LogOutVPN(const unsigned int* timeoutMs);

// ---- Status

/// The StunClientStatus of the given client; 0 for null.
int TARN_CALL GetStunClientStatus(CStunClient* client);

/// The StunClientStatus of the current client; 0 without one. With `waitMs` above 0 it first waits, at most that long,
/// for a status change that no call has waited for yet. A logout ends the wait.
int TARN_CALL GetVPNStatus(int waitMs);

/// 1 when the worker loop has turned since the last call, else 0. All hosts on the machine share the counter behind it.
int TARN_CALL GetVPNRunFlag();

/// Writes the version, "2.5.8", into 6 bytes. Returns 1; 0 for null.
int TARN_CALL GetCoreVersion(char* version);

/// Stores 1. Returns 1; 0 for null.
int TARN_CALL GetPopStatus(int* status);

/// Writes the client's virtual IP (no netmask; "0.0.0.0" before a login), cut to fit. Returns 1 or 0.
int TARN_CALL GetStunClientIPAndNetmask(CStunClient* client, char* address, int size);

/// Stores the relay server's port as last saved under the registry key `keyPath`, and the current client's own UDP
/// port (18800 without one).
void TARN_CALL GetLocalListenPort(const char* keyPath, int* serverPort, int* localPort);

// ---- Members. Both return `size` when the list was written, a larger size to try again with when it did not fit,
// and -1 without a current client or a buffer.

/// Lists "name;virtual IP;" per entry of the member IP map; -1 while that is empty, which at present it always is.
int TARN_CALL GetAllMemInfo(char* list, int size);

/// Lists the members that the client has met; 0 when there are none. Per member:
/// "name;virtual IP;external IP:port;path;reach;same LAN;version;". The path is empty until one is chosen, then 0
/// (direct), 1 (own relay) or 2 (the member's relay). Reach is 0 (unknown), 1 (direct) or 2 (not direct).
int TARN_CALL GetConnectedMemsInfo(char* list, int size);

// ---- Messaging

/// Opens a socket under the current client. The id must be even, at least 10 and not in use. Returns 1 or 0. The
/// socket is the host's to Close.
int TARN_CALL CreateZorvaSocket(CZorvaSocket** socket, int id);

// ---- Other

/// Lists the home router's port mappings, waiting 8 s at most. A listing that takes too long goes on and shows in a
/// later call; this one then gets the last that had ended before it. `result` may be null. Returns 1, or 0 when the
/// listing cannot be started or memory ran out.
int TARN_CALL GetUPNPPortMapping(UPnPMappingResult* result);

/// Makes a challenge (a digest of `first` and a random number, then the time: 43 bytes with the NUL) and its response
/// (a digest of the challenge and `second`: 33 bytes). Returns 1; 0 when an argument is null.
int TARN_CALL GetEncryptPair(const char* first, const char* second, char* challenge, char* response);

/// 0 or less turns debug lines in QEL.LOG off, 1 turns them on, 2 adds a line per message. It takes effect through the
/// current client, and a level other than 0 through every later one too.
void TARN_CALL SetVPNDebugLevel(int level);

/// Marks the next login message as the user's first.
void TARN_CALL SetFirstLoginFlag();
}
