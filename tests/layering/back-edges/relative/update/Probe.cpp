// A back edge: the update layer reaching the app layer by a path relative to itself.
#include "../app/Window.h"
