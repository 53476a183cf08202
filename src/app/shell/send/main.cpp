// sayloft-send: the reading commands a desktop's key bindings run on every stroke of the reading
// key, handed to the running Sayloft by a program that loads nothing but the C and C++ runtimes.
// `sayloft --read…` does the same, after loading every library of the whole program first.
#include "shell/QuickCommand.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    using namespace sayloft;
    const double startedAt = QuickCommand::processStartTime(QuickCommand::uptimeNow());
    if (const std::optional<int> status = QuickCommand::run(argc, argv, startedAt, QuickCommand::kSenderName))
        return *status;
    const QuickCommand::Refusal refusal = QuickCommand::senderRefusal(argc, argv);
    std::fputs(refusal.text.c_str(), refusal.status == 0 ? stdout : stderr);
    return refusal.status;
}
