#include "PulseAudioServer.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The audio device suite plays through its own PulseAudio server with a null sink, started here and
// stopped on the way out, so that it needs no sound hardware and never plays to the user's speakers.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    std::unique_ptr<sayloft::test::PulseAudioServer> server;
    if (!listing) {
        server = std::make_unique<sayloft::test::PulseAudioServer>();
        if (!server->isRunning()) {
            std::fprintf(stderr, "audio_device_tests: PulseAudio could not start:\n%s\n", server->log().c_str());
            return 1;
        }
        sayloft::test::PulseAudioServer::setCurrent(server.get());
        setenv("XDG_RUNTIME_DIR", server->runtimeDir().c_str(), 1);
        unsetenv("PULSE_SERVER");
    }
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    sayloft::test::PulseAudioServer::setCurrent(nullptr);
    return result;
}
