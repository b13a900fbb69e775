// The launcher's screens.
#pragma once

namespace brasken {

enum screen : int { scStart = 0, scWork = 1, scDone = 2, scFail = 3, scChoose = 4, scPick = 5 };

}  // namespace brasken
