// The preview module: QtPreviewPlayer and Qt Multimedia, loaded by the program at its first voice
// preview (ModulePreviewPlayer).
#include "audio/QtPreviewPlayer.h"

extern "C" __attribute__((visibility("default"))) sayloft::PreviewPlayer* sayloftCreatePreviewPlayer()
{
    return new sayloft::QtPreviewPlayer();
}
