// One request to the printer application, as whoever runs it (the access
// tests run it as `nobody` through setpriv), printing what came back:
//
//   zylapp_ipp_probe PORT PRINTER OPERATION [ARGUMENT] [USER:PASSWORD]
//
// OPERATION is an IPP operation name (Pause-Printer, Cancel-Job with the job
// id as ARGUMENT, Print-Job with a file as ARGUMENT ...), GET with a path as
// ARGUMENT for a web page, or connect with a domain socket path as ARGUMENT.
// Output: "http <status>" and, for IPP, "ipp <status-code name>" (and the
// job's "job N" and "state N" when the answer has them); for
// connect, "connected" or "refused <errno text>". With USER:PASSWORD the
// request answers a Basic authentication challenge with them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string password;
bool passwordGiven = false;

// Once: a password that was refused is not tried again.
const char *answerPassword(const char *, http_t *, const char *, const char *, void *)
{
    if (password.empty() || passwordGiven) return nullptr;
    passwordGiven = true;
    return password.c_str();
}

int connectTo(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        std::printf("connected\n");
        close(fd);
        return 0;
    }
    std::printf("refused %s\n", std::strerror(errno));
    if (fd >= 0) close(fd);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT PRINTER OPERATION [ARGUMENT] [USER:PASSWORD]\n", argv[0]);
        return 2;
    }
    const std::string port = argv[1], printer = argv[2], operation = argv[3];
    const char *argument = argc > 4 ? argv[4] : nullptr;
    if (operation == "connect") return connectTo(argument ? argument : "");
    if (argc > 5) {
        const std::string credentials = argv[5];
        const size_t colon = credentials.find(':');
        cupsSetUser(credentials.substr(0, colon).c_str());
        password = credentials.substr(colon + 1);
    }
    cupsSetPasswordCB2(answerPassword, nullptr);
    http_t *http = httpConnect2("localhost", std::atoi(port.c_str()), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (!http) {
        std::printf("no connection\n");
        return 1;
    }
    if (operation == "GET") {
        const int fd = open("/dev/null", O_WRONLY);
        const http_status_t status = cupsGetFd(http, argument ? argument : "/", fd);
        close(fd);
        std::printf("http %d\n", static_cast<int>(status));
        httpClose(http);
        return 0;
    }
    const ipp_op_t op = ippOpValue(operation.c_str());
    if (op == IPP_OP_CUPS_INVALID) {
        std::fprintf(stderr, "unknown operation %s\n", operation.c_str());
        return 2;
    }
    const std::string resource =
        op == IPP_OP_DELETE_PRINTER || op == IPP_OP_SHUTDOWN_ALL_PRINTERS ? "/ipp/system" : "/ipp/print/" + printer;
    const std::string uri = "ipp://localhost:" + port + resource;
    ipp_t *request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, resource == "/ipp/system" ? "system-uri" : "printer-uri",
                 nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
    const char *file = nullptr;
    if (op == IPP_OP_DELETE_PRINTER) {
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", argument ? std::atoi(argument) : 0);
    } else if (op == IPP_OP_CANCEL_JOB || op == IPP_OP_RELEASE_JOB || op == IPP_OP_HOLD_JOB ||
               op == IPP_OP_GET_JOB_ATTRIBUTES) {
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", argument ? std::atoi(argument) : 0);
    } else if (op == IPP_OP_PRINT_JOB) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/jpeg");
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
        file = argument;
    } else if (op == IPP_OP_SET_PRINTER_ATTRIBUTES) {
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, argument ? argument : "x");
    }
    ipp_t *response = file ? cupsDoFileRequest(http, request, resource.c_str(), file)
                           : cupsDoRequest(http, request, resource.c_str());
    std::printf("http %d\n", static_cast<int>(httpGetStatus(http)));
    std::printf("ipp %s\n", ippErrorString(response ? ippGetStatusCode(response) : cupsLastError()));
    if (ipp_attribute_t *id = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr)
        std::printf("job %d\n", ippGetInteger(id, 0));
    if (ipp_attribute_t *state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr)
        std::printf("state %d\n", ippGetInteger(state, 0));
    ippDelete(response);
    httpClose(http);
    return 0;
}
