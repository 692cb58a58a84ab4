/*
 * Defines the entry point that creates and runs the application object.
 */
#include "app/configurator_app.h"

wxIMPLEMENT_APP(Vorda::VordaARAppConfiguratorApp);
