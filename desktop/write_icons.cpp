// Writes the program's icon for the desktop's icon theme, at build time:
//   dapplix-icons FOLDER NAME SIDE ...
// makes FOLDER/SIDExSIDE/apps/NAME.png for each SIDE.
#include <QDir>
#include <iostream>
#include <string>

#include "ui/program_icon.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: dapplix-icons FOLDER NAME SIDE ...\n";
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int index = 3; index < argc; ++index) {
    const int side = std::stoi(argv[index]);
    const QString sizeFolder = QStringLiteral("%1x%1/apps").arg(side);
    const QString file = folder.filePath(sizeFolder + "/" + name + ".png");
    if (!folder.mkpath(sizeFolder) || !programIconImage(side).save(file, "PNG")) {
      std::cerr << "dapplix-icons: cannot write " << file.toStdString() << "\n";
      return 1;
    }
  }
  return 0;
}
