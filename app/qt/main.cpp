// chromasplit: the Chromasplit Demo program.
//
// Usage: chromasplit [FILE]
// Opens the main window; with FILE, opens it at start as "Open..." does once a file is chosen.
// Qt's own options (-platform offscreen, ...) are accepted as with every Qt program.
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/qt/main_window.h"
#include "platform/qt/qt_application.h"

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: chromasplit [FILE]\nOpens the Chromasplit Demo window, with FILE opened at start.\n");
      return 0;
    }
  vx::TVXQtApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName("chromasplit");
  QApplication::setApplicationDisplayName("Chromasplit Demo");
  if (argc > 2) {
    std::fprintf(stderr, "Usage: chromasplit [FILE]\n");
    return 2;
  }
  vx::VXQtInstallPlatform();

  vx::TVXChromasplitWindow window;
  window.ShowForm();
  if (argc == 2) {
    // Once the window is up, so that the busy cursor and any message box have it as their parent.
    const std::string file = argv[1];
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  return app.exec();
}
