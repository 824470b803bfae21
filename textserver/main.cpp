// textcomp: the text document server.
#include <unistd.h>
#include "textserver/app.h"

int main(int argc, char** argv) { return textcomp::RunServer(argc, argv, STDIN_FILENO); }
