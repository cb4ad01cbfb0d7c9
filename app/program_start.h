#pragma once
// The program's start once its window shows: what is to be said about the
// workbook folders earlier runs left, then the window's start-up and login.

#include <string>
#include <vector>

namespace app {

class MainWindow;

// Cleans up the workbook folders of earlier runs under the temporary folder
// and answers what the user is to be told: a temporary folder that cannot be
// used (the program goes on in the system's), and the folders kept for files
// of the user's.
std::vector<std::string> cleanUpEarlierWorkbooks();

// Shows the notices of cleanUpEarlierWorkbooks(), then runs the window's
// start-up; answers whether someone logged in.
bool startProgram(MainWindow& window);

}  // namespace app
