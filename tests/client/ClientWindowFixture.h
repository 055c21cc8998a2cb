#pragma once
// ClientFixture with the program-wide state the client window needs, the link wizard installed,
// and the window opened on demand.
#include "ClientFixture.h"
#include "databook/Bussiness.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::test {

class ClientWindowFixture : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        gDataBook = std::make_unique<DataBook>();
        gBussiness = std::make_unique<Bussiness>();
        static ui::UIViewUtily viewUtily;
        ui::gUIViewUtily = &viewUtily;
        ui::InstallDataSheetCfgFactory();
    }
    void TearDown() override { list.reset(); }
    ui::frmDataSheetsList& openList() {
        list = std::make_unique<ui::frmDataSheetsList>();
        list->show();
        return *list;
    }
    std::unique_ptr<ui::frmDataSheetsList> list;
};

}  // namespace ds::test
