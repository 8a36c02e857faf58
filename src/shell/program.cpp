// The program-wide values. Start-up gives them their start values; these initialisers only
// keep them sensible before it runs.
#include "shell/program.h"

ScreenGeometry geometry;
std::string revisionText;
int64_t loopRate = 500;
int64_t activityLevel = 10;
int64_t sepiaTone = 0;
std::string lookupText;
std::array<std::string, corpusCount> corpusLegend;
