#pragma once

#include <QTemporaryDir>
#include <memory>

// Qt's file dialog keeps its history, last folder and column widths in the
// user's settings (~/.config/QtProject.conf). Dapplix keeps nothing between
// runs and writes nothing under the user's home, so Qt's user settings go to
// a folder of this run's own, which the returned object removes at exit;
// within a run the dialogs still remember them. Null when no temporary
// folder can be made, and then Qt keeps its settings nowhere.
std::unique_ptr<QTemporaryDir> keepQtSettingsForThisRun();
