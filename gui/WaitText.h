#pragma once
// The small borderless window "Proszę czekać, trwa konwersja obrazu..."
// ("VnImgCvtMsg1") shown while a slow image conversion blocks the program.
namespace rastrel {

// Shows (true) or hides (false) the window; calls nest, so the window
// stays up until every show has been matched by a hide.
void ShowImageConversionWait(bool show);

}  // namespace rastrel
