// A back edge: the update layer reaching the app layer by its folder name.
#include "app/Window.h"
