#pragma once

#include "DLL_TARN.h"

#include <optional>

/// What moves the login status. The two CHECK actions only ask whether the client is logged in.
enum StatusAction : int {
    TX_USER_QUIT_EVENT,
    TX_LOGIN_EVENT,
    CHECK_ONLINE_EVENT,
    RX_AUTH_SUCCESS_EVENT,
    RX_AUTH_REFUSED_EVENT,
    RX_AUTH_TRY_OTHER_EVENT,
    RX_AUTH_NO_SVRADDR_EVENT,
    RX_AUTH_TIMEOUT_EVENT,
    RX_SERVER_QUIT_EVENT,
    RX_INDEX_SUCCESS_EVENT,
    RX_INDEX_FAIL_EVENT,
    CHECK_SEND_EVENT,
    RESERVED_EVENT,
    RX_KICKOUT_EVENT,
};

/// None when the action is refused in that status.
std::optional<StunClientStatus> nextStatus(StunClientStatus status, StatusAction action);
