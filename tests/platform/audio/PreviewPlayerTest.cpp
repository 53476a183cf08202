#include "audio/PreviewPlayer.h"

#include "audio/QtPreviewPlayer.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

struct Address
{
    const char* url;
    bool isPlayable;
};

// Preview addresses arrive in server replies: only the web, and plain http only on this machine.
const Address kAddresses[] = {
    { "https://storage.example/voices/a/preview.mp3", true },
    { "HTTPS://storage.example/b.mp3", true },
    { "http://127.0.0.1:8080/a.mp3", true },
    { "http://[::1]/a.mp3", true },
    { "http://storage.example/a.mp3", false },
    { "http://localhost/a.mp3", false }, // a name, which could resolve anywhere
    { "file:///etc/passwd", false },
    { "rtsp://storage.example/stream", false },
    { "data:audio/mpeg;base64,AAAA", false },
    { "preview.mp3", false },
    { "https:///no-host.mp3", false },
    { "", false },
};

} // namespace

TEST(PreviewPlayerTest, OpensOnlyWebAddresses)
{
    for (const Address& address : kAddresses)
        EXPECT_EQ(PreviewPlayer::isPlayable(QUrl(QString::fromLatin1(address.url))), address.isPlayable) << address.url;
}

TEST(PreviewPlayerTest, TheQtPlayerLoadsOnlyWhatItMayOpen)
{
    // Accepted addresses point at a closed port on this machine: nothing leaves it.
    const Address addresses[] = {
        { "https://127.0.0.1:1/a.mp3", true },
        { "file:///etc/passwd", false },
        { "http://127.0.0.1:1/b.mp3", true },
        { "rtsp://storage.example/stream", false },
        { "http://storage.example/a.mp3", false },
    };
    QtPreviewPlayer player;
    for (const Address& address : addresses) {
        const QUrl url(QString::fromLatin1(address.url));
        player.play(url);
        // A refused address also ends the preview before it.
        EXPECT_EQ(player.source(), address.isPlayable ? url : QUrl()) << address.url;
    }
}
