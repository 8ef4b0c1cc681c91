// A source above the platform layer that reaches a file through Qt's own rule for names.
#include <QFileInfo>
