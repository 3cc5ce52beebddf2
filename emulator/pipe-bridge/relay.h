#pragma once
// One opened device: the client's two pipe instances (host to printer on
// -out, printer to host on -in) and one TCP connection to the printer. Each
// message read from -out goes to the printer as one message; each message
// of the printer is written to -in as one message. It ends when the client
// has closed both pipes, the printer closes the connection or the server
// stops; then both pipe instances are disconnected, so the client's reads
// and writes fail as they do on a removed device.

#include "printer_link.h"  // Winsock before windows.h

#include <windows.h>

#include <memory>

namespace zylbridge {

class Relay {
public:
    // Takes over both pipe instances; `serverStop` ends it from outside.
    Relay(HANDLE out, HANDLE in, HANDLE serverStop);
    ~Relay();
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    // Connects to the printer, tells the client the pair is complete and
    // forwards until the end; returns when everything is closed.
    void run(int port);

private:
    void hostToPrinter();
    void printerToHost();

    HANDLE m_out, m_in;
    HANDLE m_serverStop;
    HANDLE m_done;  // set by whichever side ends first
    std::unique_ptr<PrinterLink> m_printer;
};

}  // namespace zylbridge
