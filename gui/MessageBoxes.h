#pragma once
// Message boxes for Msg()/ShowMessage(): the request's caption (by default
// "Info" or "Error"), the icon of the kind, the requested buttons.
namespace rastrel {

void InstallMessageBoxPresenter();

}  // namespace rastrel
