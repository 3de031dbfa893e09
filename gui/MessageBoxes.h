#pragma once
// Message boxes for Msg()/ShowMessage(): captions "Info" and "Error", the
// icon of the kind, the requested buttons.
namespace rastrel {

void InstallMessageBoxPresenter();

}  // namespace rastrel
