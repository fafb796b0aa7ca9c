#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/dialogs.h"
#include "app/qt_translation.h"
#include "app/rerurireva.h"
#include "common/random.h"
#include "output/temporary_files.h"
#include "zhconv/zhconv.h"

namespace {

// Without a display Qt aborts with a long plugin message; say it plainly.
bool hasDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fputs(
            "quillmark: no display found; run it in a desktop session, "
            "or headless under xvfb-run (xvfb-run -a quillmark).\n",
            stderr);
        return 1;
    }
    // The conversion maps are built once, before the window exists.
    quillmark::registerShippedTables();
    // An interrupted repair leaves no temporary file behind.
    quillmark::installTemporaryCleanup();
    const std::unique_ptr<QApplication> application = quillmark::makeChineseApplication(argc, argv);
    quillmark::QtDialogs dialogs;
    quillmark::Random random = quillmark::makeSystemSeededRandom();
    quillmark::rerurireva window(dialogs, random);
    window.startUp();
    return window.showWindow();
}
