// Runs a message channel listener for scripts: acknowledges the camera's events until
// SIGTERM or SIGINT, then prints how many it queued.
//   gx-message-listener-probe LOCAL_ADDRESS PORT CAMERA_ADDRESS READY_FILE
#include "gx/MessageListener.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: gx-message-listener-probe LOCAL_ADDRESS PORT CAMERA_ADDRESS READY_FILE\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the listener's thread inherits the mask

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(argv[1]);
    local.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_addr.s_addr = inet_addr(argv[3]);
    std::unique_ptr<Gx::MessageListener> listener;
    if (GxCreateMessageListener(&camera, &local, &listener) != GX_S_OK || listener->Start(Gx::kDefaultMessageSlots) != GX_S_OK) {
        std::fprintf(stderr, "cannot start the listener\n");
        return 1;
    }
    std::ofstream(argv[4]) << "ready\n";
    int signal = 0;
    sigwait(&stopSignals, &signal);
    unsigned queued = 0;
    uint8_t message[Gx::kMessageSlotSize];
    while (listener->GetMessage(message, sizeof message, nullptr) == GX_S_OK)
        ++queued;
    listener->Stop();
    std::printf("queued %u\n", queued);
    return 0;
}
