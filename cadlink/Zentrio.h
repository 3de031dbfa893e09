#pragma once
// The CAD link's public entry points, in one header for the rest of the
// program: state and platforms, settings, connection, command channel,
// detection and set-up. Input, queries and blocks add theirs beside these.
#include "cadlink/CadVersion.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkSettings.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/Platforms.h"
#include "cadlink/ScriptEscape.h"
#include "cadlink/SettingsModel.h"
#include "cadlink/WaitModel.h"

namespace rastrel {

// Start of the link's module: the allowed platforms and the purge of the
// temporary files left by earlier runs ("OldTmpFiles", then "NewTmpFiles").
void ztStartModule();
// End of the link's module: shut down and purge "NewTmpFiles".
void ztEndModule();

}  // namespace rastrel
