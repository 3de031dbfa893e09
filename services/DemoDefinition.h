#pragma once
// The demo map service that scripts/run.sh starts on loopback: its
// definition file is named by the environment, and the first run puts it
// into the services folder beside the downloaded ones.
#include <QString>

namespace rastrel {

inline constexpr char kDemoDefinitionVariable[] = "RASTREL_DEMO_DEFINITION";

// Copies the definition named by RASTREL_DEMO_DEFINITION into the services
// folder (created when missing) unless a definition of that name is there.
// True when a definition was added.
bool InstallDemoDefinition(const QString& servicesFolder);

}  // namespace rastrel
