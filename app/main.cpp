// kalvora: serves the dashboard of a project (serve) or of a generated demo project (demo).
#include "launch.h"

int main(int argc, char** argv) { return kalvora::app::launch(argc, argv, KALVORA_VERSION); }
