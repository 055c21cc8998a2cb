#pragma once
// Every window that follows the common look restyles itself through ViewUpdate.
namespace ds::ui {

class IUIView {
  public:
    virtual ~IUIView() = default;
    virtual void ViewUpdate() = 0;
};

// The shared view-update step: calls the window's ViewUpdate and ignores what it raises.
void ApplyViewUpdate(IUIView* view);

}  // namespace ds::ui
