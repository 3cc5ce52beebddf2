/*
 * Installs a PAPPL authorization callback that checks every request not on PAPPL's domain socket.
 * The callback first copies the shared settings under their mutex. Requests for the admin group,
 * and the operations listed below, go through HTTP Basic credentials: PAM must accept them, and
 * the account must be the server's own account or in the admin group. Print-Job and Send-Document
 * are refused while the spool lacks room. Other requests go on with a user name taken from the
 * socket's local peer account, or from the claimed name at the client's host.
 */
#include "access_control.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include "peer_user.h"
#include "spool_room.h"

namespace zylapp {

namespace {

// Written by installAccessControl and read by authorize on request threads, both under
// settingsMutex; authorize works on a copy, so a later install does not change a request halfway.
AccessSettings settings;
std::mutex settingsMutex;

// Operations PAPPL lets any printer user do that change the printer or
// another user's work: they need an administrator too.
constexpr ipp_op_t kAdminOperations[] = {IPP_OP_DISABLE_PRINTER, IPP_OP_ENABLE_PRINTER, IPP_OP_CANCEL_CURRENT_JOB};

// A linear search of three entries; an operation not listed falls through to the ordinary rules in
// authorize.
bool adminOperation(ipp_op_t op)
{
    for (ipp_op_t a : kAdminOperations)
        if (a == op) return true;
    return false;
}

struct Credentials {
    const char *user;
    const char *password;
};

// The PAM conversation answers each hidden prompt with the password and each echoed prompt with
// the user name; any other message style gets a null answer. The calloc'd array is handed to PAM
// through responses.
int converse(int count, const pam_message **messages, pam_response **responses, void *data)
{
    const Credentials *c = static_cast<const Credentials *>(data);
    auto *replies = static_cast<pam_response *>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            replies[i].resp = strdup(c->password);
        else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            replies[i].resp = strdup(c->user);
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// Authentication and the account check must both succeed, and the last status is passed to
// pam_end. PAM_DISALLOW_NULL_AUTHTOK refuses an empty password.
bool passwordAccepted(const std::string &service, const char *user, const char *password)
{
    Credentials credentials{user, password};
    const pam_conv conversation{converse, &credentials};
    pam_handle_t *pam = nullptr;
    int status = pam_start(service.c_str(), user, &conversation, &pam);
    if (status == PAM_SUCCESS) status = pam_authenticate(pam, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(pam, PAM_SILENT);
    if (pam) pam_end(pam, status);
    return status == PAM_SUCCESS;
}

// The account the server runs as, or a member of the admin group.
bool isAdministrator(const char *user, const std::string &adminGroup)
{
    passwd entry{}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    // The account whose uid equals the process's real uid counts as administrator whatever the
    // admin group is.
    if (found->pw_uid == getuid()) return true;
    group entryGroup{}, *foundGroup = nullptr;
    std::vector<char> groupBuffer(65536);
    if (adminGroup.empty() ||
        getgrnam_r(adminGroup.c_str(), &entryGroup, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
        !foundGroup)
        return false;
    if (found->pw_gid == foundGroup->gr_gid) return true;
    // When 64 entries are too few, getgrouplist returns -1 and sets count to the size needed. For
    // a user in 70 groups, the first call fails with count 70, and the retry with 70 entries
    // succeeds.
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == foundGroup->gr_gid) return true;
    return false;
}

http_status_t authorizeAdministrator(pappl_client_t *client, const AccessSettings &s)
{
    const char *authorization = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    if (!authorization || std::strncmp(authorization, "Basic ", 6) != 0) return HTTP_STATUS_UNAUTHORIZED;
    // The first ':' splits the decoded text, so a password may contain ':' but a user name cannot;
    // text without any ':' gets 400.
    char decoded[1024];
    int length = sizeof decoded;
    httpDecode64_2(decoded, &length, authorization + 6);
    char *password = std::strchr(decoded, ':');
    if (!password) return HTTP_STATUS_BAD_REQUEST;
    *password++ = '\0';
    if (!passwordAccepted(s.authService, decoded, password)) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Authentication of \"%s\" failed.", decoded);
        return HTTP_STATUS_UNAUTHORIZED;
    }
    if (!isAdministrator(decoded, s.adminGroup)) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "\"%s\" is not in the admin group \"%s\".", decoded,
                       s.adminGroup.c_str());
        return HTTP_STATUS_FORBIDDEN;
    }
    papplClientSetUsername(client, decoded);
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Administrator \"%s\" authenticated.", decoded);
    // CONTINUE lets PAPPL go on with the request under the user name just set.
    return HTTP_STATUS_CONTINUE;
}

// Called by PAPPL for every request that is not on its domain socket, with
// the printer's print group (none) or the system's admin group.
http_status_t authorize(pappl_client_t *client, const char *group, gid_t, void *)
{
    AccessSettings s;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        s = settings;
    }
    // PAPPL passes a null group when no print group is set, so only a call carrying the admin
    // group's name counts as an admin call.
    const bool adminCall = group && s.adminGroup == group;
    const ipp_op_t op = papplClientGetOperation(client);
    if (adminCall || adminOperation(op)) return authorizeAdministrator(client, s);
    if ((op == IPP_OP_PRINT_JOB || op == IPP_OP_SEND_DOCUMENT) && !spoolHasRoom(client, s.spoolDirectory))
        return HTTP_STATUS_SERVICE_UNAVAILABLE;

    http_t *http = papplClientGetHTTP(client);
    // Loopback clients are named by the account owning the peer socket, or "unknown" when it
    // cannot be found. Remote clients get their claimed name, or "guest", joined to their host,
    // for example "bob@pc1".
    if (httpAddrLocalhost(httpGetAddress(http))) {
        const std::optional<std::string> user = localPeerUser(httpGetFd(http));
        papplClientSetUsername(client, user ? user->c_str() : "unknown");
    } else {
        const char *claimed = ippGetString(
            ippFindAttribute(papplClientGetRequest(client), "requesting-user-name", IPP_TAG_NAME), 0, nullptr);
        const std::string user = std::string(claimed ? claimed : "guest") + "@" + papplClientGetHostName(client);
        papplClientSetUsername(client, user.c_str());
    }
    return HTTP_STATUS_CONTINUE;
}

}  // namespace

// The settings are stored before the callback is installed, so the first request already sees
// them; a repeated call replaces them.
void installAccessControl(pappl_system_t *system, const AccessSettings &s)
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        settings = s;
    }
    papplSystemSetAdminGroup(system, s.adminGroup.c_str());
    papplSystemSetAuthCallback(system, "Basic", authorize, nullptr);
}

}  // namespace zylapp
