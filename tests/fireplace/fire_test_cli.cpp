// The "--fire-test" switch on its own, as the program's start-up runs it.
#include "fireplace/FireDiagnostic.h"

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return snihoviia::runFireTest(args);
}
