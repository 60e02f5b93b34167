// Forms and the application: showing, closing once, the command line and the
// message box.

#include <gtest/gtest.h>

#include "forms.h"
#include "timer.h"
#include "virtual_event_loop.h"

namespace {

// Runs forms and an application on a virtual loop. The first form created becomes the main form,
// and closing it ends the application, while closing another form only hides that one. A close
// first goes to the OnClose handler, which gets the action by reference and may refuse. Run goes
// on until the application is terminated.
TEST(Form, ClosingRaisesOnCloseOnceAndEndsTheApplication) {
  TVirtualEventLoop loop;
  TApplication application(loop, "C:\\p\\prog.exe", {});
  auto* main = new TForm(&application);
  auto* other = new TForm(&application);
  EXPECT_EQ(application.MainForm(), main);
  int closes = 0;
  main->SetOnClose(TCloseEvent([&](TObject*, TCloseAction& action) {
    // The action arrives as caHide, so a handler that leaves it alone lets the form close.
    EXPECT_EQ(action, TCloseAction::caHide);
    ++closes;
    // Without a guard in Close this call would raise the event again from inside itself and never
    // come to an end.
    main->Close();  // closing again from inside changes nothing
  }));
  other->Show();
  other->Close();
  EXPECT_FALSE(application.Terminated());
  EXPECT_FALSE(other->Visible());

  main->Show();
  EXPECT_TRUE(main->Visible());
  main->Close();
  main->Close();  // a late event
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(main->Closed());
  EXPECT_FALSE(main->Visible());
  EXPECT_TRUE(application.Terminated());
}

TEST(Form, AHandlerMayRefuseTheClose) {
  TVirtualEventLoop loop;
  TApplication application(loop, "prog.exe", {});
  auto* form = new TForm(&application);
  // With caNone the form stays visible and is not marked closed, and the application keeps running
  // although this is its main form.
  form->SetOnClose(TCloseEvent([](TObject*, TCloseAction& action) { action = TCloseAction::caNone; }));
  form->Show();
  form->UserClose();
  EXPECT_TRUE(form->Visible());
  EXPECT_FALSE(form->Closed());
  EXPECT_FALSE(application.Terminated());
}

TEST(Application, CommandLine) {
  TVirtualEventLoop loop;
  TApplication application(loop, "C:\\p\\prog.exe", {"a=1", "b"});
  EXPECT_EQ(TApplication::Current(), &application);
  EXPECT_EQ(application.ParamCount(), 2);
  EXPECT_EQ(application.ParamStr(0), "C:\\p\\prog.exe");
  EXPECT_EQ(application.ParamStr(1), "a=1");
  EXPECT_EQ(application.ParamStr(2), "b");
  // An index outside 0 to ParamCount gives an empty string, below the range as well as above it.
  EXPECT_EQ(application.ParamStr(3), "");
  EXPECT_EQ(application.ParamStr(-1), "");
}

TEST(Application, RunShowsTheMainFormWhenAskedAndStopsWhenItCloses) {
  TVirtualEventLoop loop;
  TApplication application(loop, "prog.exe", {});
  auto* form = new TForm(&application);
  application.SetShowMainForm(true);
  auto* closer = new TTimer(&application);
  closer->SetInterval(50);
  closer->SetOnTimer(TNotifyEvent([&](TObject*) {
    // The test never calls Show, so the form is visible here only because SetShowMainForm made Run
    // show it.
    EXPECT_TRUE(form->Visible());
    form->Close();
  }));
  application.Run();
  EXPECT_TRUE(application.Terminated());
  // Virtual time moves just to the first tick at 50 ms. That tick closes the main form, and Run
  // returns without waiting for another.
  EXPECT_EQ(loop.Elapsed(), std::chrono::milliseconds(50));
}

TEST(Application, MessageBoxesGoToTheHandler) {
  TVirtualEventLoop loop;
  TApplication application(loop, "prog.exe", {});
  std::vector<std::string> shown;
  application.SetMessageBoxHandler(
      [&](const std::string& text, const std::string& caption) { shown.push_back(caption + ": " + text); });
  // The text comes first and the caption second. The handler above joins them the other way round,
  // so swapped arguments would show in the result.
  application.MessageBox("Votre devise est inconnue", "Erreur de devise !");
  EXPECT_EQ(shown, std::vector<std::string>{"Erreur de devise !: Votre devise est inconnue"});
}

}  // namespace
