#include "app/Wiring.h"

#include "shell/ui/FrmPomkari.h"

Wiring::Wiring(FrmPomkari& window) : QObject(&window), m_window(window) {}

Wiring::~Wiring() = default;
