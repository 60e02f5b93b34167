// Start-up: the two run modes, the request from the command line, and the
// serial settings from "paiement.ini".

#include "paiement_rig.h"

namespace {

// What the request fields show after start-up.
struct Request {
  // Requests are filled by position, here and in the test tables, and every field is a string.
  // Swapping two fields still compiles but silently moves each expected value to another control.
  std::string facture, numero, montant, mode, type, devise, code, codeTxt;
  // The defaulted comparison covers all eight fields, so one EXPECT_EQ also catches a control that
  // should have stayed untouched.
  bool operator==(const Request&) const = default;
};

// GoogleTest finds this operator because it shares the namespace of Request; without it a failure
// would print raw bytes instead of named fields.
std::ostream& operator<<(std::ostream& out, const Request& r) {
  return out << "facture=" << r.facture << " numero=" << r.numero << " montant=" << r.montant << " mode=" << r.mode
             << " type=" << r.type << " devise=" << r.devise << " code=" << r.code << " codeTxt=" << r.codeTxt;
}

Request Shown(const TFMain& f) {
  return {f.E_NumFacture->Text(), f.E_Numero->Text(), f.E_Montant->Text(), f.Combo_Mode->Text(),
          f.Combo_Type->Text(),   f.Combo_devise->Text(), f.E_Code->Text(), f.E_Code_txt->Text()};
}

TEST(StartUp, WithoutArgumentsTheUserFillsTheDefaultRequest) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  // The facture field starts with its own control name as text, so "E_NumFacture" in an expected
  // request means that nothing filled it.
  EXPECT_EQ(Shown(f), (Request{"E_NumFacture", "1", "0,00", "1-carte bancaire", "achat", "Euro", "978", "EUR"}));
  EXPECT_EQ(f.Combo_devise->ItemIndex(), 64);
  // Positions count from 0, so the entry labelled "1-" is the second in the list.
  EXPECT_EQ(f.Combo_Mode->ItemIndex(), 1);
  EXPECT_EQ(f.Combo_Type->ItemIndex(), 0);
  EXPECT_FALSE(f.Check_Reponse->Checked());
  EXPECT_TRUE(f.GroupBox1->Visible());
  EXPECT_TRUE(f.B_Payement->Visible());
  EXPECT_TRUE(f.B_Quitter->Visible());
  EXPECT_EQ(f.Height(), 399);
  EXPECT_TRUE(rig.application->ShowMainForm());
  EXPECT_TRUE(f.IsVisible());
  EXPECT_EQ(f.Image1->PictureName(), "compteur1");
  EXPECT_EQ(f.ErreurGenerale(), ERROR_OK);
  EXPECT_EQ(f.RepertoireCourant(), rig.programFolder);
  // An untouched log reads as one empty line, not as an empty vector.
  EXPECT_EQ(rig.Log(), std::vector<std::string>{""});  // start-up logs nothing

  // Five seconds is far beyond the 100 ms after which a run with arguments begins to send, so a
  // timer started by mistake would show here.
  rig.loop.AdvanceBy(std::chrono::seconds(5));  // and starts no payment
  EXPECT_TRUE(rig.written.empty());
  EXPECT_FALSE(rig.Exists("resultat.paie"));
}

TEST(StartUp, WithArgumentsTheRequestGroupHidesAndThePaymentStartsAfter100Ms) {
  PaiementRig rig({"facture=F1", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"});
  TFMain& f = *rig.FMain;
  // The value is lowercased as well as the name: "F1" arrives as "f1". The single argument
  // devise=eur fills three fields: the list text, 978 and EUR.
  EXPECT_EQ(Shown(f), (Request{"f1", "5", "12,50", "1-carte bancaire", "achat", "Euro", "978", "EUR"}));
  EXPECT_FALSE(f.GroupBox1->Visible());
  EXPECT_FALSE(f.B_Payement->Visible());
  EXPECT_TRUE(f.B_Quitter->Visible());
  EXPECT_TRUE(f.Check_Reponse->Checked());  // the extended response, always
  EXPECT_EQ(f.Height(), 255);
  EXPECT_TRUE(f.IsVisible());

  // 99 ms and then 1 ms more pin the delay from both sides: nothing is written before 100 ms, and
  // the ENQ byte goes out exactly then.
  rig.loop.AdvanceBy(std::chrono::milliseconds(99));
  EXPECT_TRUE(rig.written.empty());
  rig.loop.AdvanceBy(std::chrono::milliseconds(1));
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  rig.loop.AdvanceBy(std::chrono::seconds(1));  // once only
  EXPECT_FALSE(f.Timer2->Enabled());
}

// With arguments, the defaults of the manual mode are not applied: a field that no argument names
// stays empty, apart from facture. Arguments apply in order, so numero=5 then numero=7 shows 7. A
// position of -1 clears the list's choice, while -2 or 16 lies outside the mode list and keeps
// what was there. A currency is looked up by its letters, not its number; an unknown one after eur
// empties codeTxt but leaves Euro and 978.
TEST(StartUp, ArgumentsFillTheRequest) {
  const struct {
    std::vector<std::string> args;
    Request shown;
  } cases[] = {
      // Without "=" an argument is ignored; automatic mode all the same.
      {{"bonjour"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"FACTURE=AB12"}, {"ab12", "", "", "", "", "", "", ""}},
      {{"facture==12"}, {"=12", "", "", "", "", "", "", ""}},
      {{"client=3", "numero=5", "numero=7"}, {"E_NumFacture", "7", "", "", "", "", "", ""}},
      {{"montant=1 250,00", "numero=123"}, {"E_NumFacture", "123", "1 250,00", "", "", "", "", ""}},
      {{"devise=usd"}, {"E_NumFacture", "", "", "", "", " Dollar des États-Unis", "840", "USD"}},
      {{"devise=978"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"devise=kwa"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"devise=eur", "devise=xyz"}, {"E_NumFacture", "", "", "", "", "Euro", "978", ""}},
      {{"mode=10", "type=3"}, {"E_NumFacture", "", "", "A- carte Accord", "duplicata", "", "", ""}},
      {{"mode=15", "type=1"}, {"E_NumFacture", "", "", "U-CUP", "remboursement", "", "", ""}},
      {{"mode=16", "type=4"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"mode=3", "mode=-1"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"mode=3", "mode=-2"}, {"E_NumFacture", "", "", "3-carte Aurore", "", "", "", ""}},
      {{"mode=+2", "type=-0"}, {"E_NumFacture", "", "", "2-carte american express", "achat", "", "", ""}},
      // Not a decimal integer: a position outside the list, so nothing changes.
      {{"mode=3", "mode=abc", "type=1", "type= 2"}, {"E_NumFacture", "", "", "3-carte Aurore", "remboursement", "", "", ""}},
      {{"mode=0x1", "type=2.0"}, {"E_NumFacture", "", "", "", "", "", "", ""}},
      {{"mode=99999999999", "type="}, {"E_NumFacture", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A new rig for each row repeats the whole start-up, so no row sees fields filled by an
    // earlier one.
    PaiementRig rig(c.args);
    EXPECT_EQ(Shown(*rig.FMain), c.shown);
    EXPECT_FALSE(rig.FMain->GroupBox1->Visible());
    EXPECT_TRUE(rig.application->ShowMainForm());  // whatever the arguments, the window is shown
    // No time has passed on the loop, so the timer is still waiting, even for a row whose
    // arguments filled nothing.
    EXPECT_TRUE(rig.FMain->Timer2->Enabled());
  }
}

// Both slashes count as separators whatever the platform, and the last of either kind ends the
// directory: "C:\Caisse/sub\paiement.exe" gives "C:\Caisse/sub".
TEST(StartUp, ProgramDirectoryIsThePathUpToItsLastSeparator) {
  const struct {
    std::string exe, directory;
  } cases[] = {
      {"C:\\Caisse\\paiement.exe", "C:\\Caisse"},
      {"/opt/caisse/bin/paiement.exe", "/opt/caisse/bin"},
      {"C:\\Caisse/sub\\paiement.exe", "C:\\Caisse/sub"},
      {"\\paiement.exe", ""},  // the first character does not count
      {"paiement.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    // The loop is declared before the application that takes it, so it is destroyed after it.
    TVirtualEventLoop loop;
    TApplication application(loop, c.exe, {});
    auto* f = new TFMain(&application, ',');
    EXPECT_EQ(f->RepertoireCourant(), c.directory);
  }
}

TEST(StartUp, AMissingSettingsFileIsCreatedWithTheDesignValues) {
  PaiementRig rig;
  EXPECT_EQ(rig.File("paiement.ini"),
            "[ComPort1]\r\nPort=COM1\r\nBaudRate=1200\r\nStopBits=1\r\nDataBits=7\r\nParity=Even\r\nFlowControl=None\r\n");
  const SerialSettings line = rig.FMain->ComPort1->LineSettings();
  EXPECT_EQ(rig.FMain->ComPort1->Port(), "COM1");
  EXPECT_EQ(line.baudRate, 1200);
  EXPECT_EQ(line.dataBits, 7);
  EXPECT_EQ(line.parity, TParityBits::prEven);
  // The file has no key for this flag, yet it must be on together with even parity.
  EXPECT_TRUE(line.parityCheck);
  EXPECT_EQ(line.stopBits, TStopBits::sbOneStopBit);
}

// A missing key keeps its design value, but an unreadable baud rate does not: without BaudRate the
// speed stays 1200, while "fast" gives 9600. Section and key names match in any case, and bare
// line feeds are accepted.
TEST(StartUp, AnExistingSettingsFileIsReadAndNeverRewritten) {
  const struct {
    std::string ini;
    std::string port;
    std::int32_t baudRate;
    TParityBits parity;
  } cases[] = {
      {"[ComPort1]\r\nBaudRate=19200\r\nParity=none\r\n", "COM1", 19200, TParityBits::prNone},
      {"[comport1]\nport=COM4\nbaudrate=fast\n", "COM4", 9600, TParityBits::prEven},
      {"[Other]\r\nPort=COM9\r\n", "COM1", 1200, TParityBits::prEven},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    const std::string folder = PaiementRig::MakeFolder();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // form reads it. Binary mode keeps the line ends exactly as written.
    std::ofstream(folder + "/paiement.ini", std::ios::binary) << c.ini;
    {
      TVirtualEventLoop loop;
      TApplication application(loop, folder + "/paiement.exe", {});
      auto* f = new TFMain(&application, ',');
      EXPECT_EQ(f->ComPort1->Port(), c.port);
      EXPECT_EQ(f->ComPort1->LineSettings().baudRate, c.baudRate);
      EXPECT_EQ(f->ComPort1->LineSettings().parity, c.parity);
      EXPECT_EQ(f->ComPort1->LineSettings().dataBits, 7);
    }
    // The form and the application are gone by now, so a rewrite during shutdown would be caught
    // as well as one at start-up.
    std::ifstream in(folder + "/paiement.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.ini);
    std::filesystem::remove_all(folder);
  }
}

TEST(StartUp, ASettingsFileThatCannotBeReadOrMadeLeavesTheDesignValues) {
  {
    // A folder in the settings file's place can be neither read nor replaced.
    const std::string folder = PaiementRig::MakeFolder();
    std::filesystem::create_directory(folder + "/paiement.ini");
    TVirtualEventLoop loop;
    // The argument is there to prove that the steps after the failed settings still run.
    TApplication application(loop, folder + "/paiement.exe", {"numero=3"});
    auto* f = new TFMain(&application, ',');
    EXPECT_EQ(f->ComPort1->Port(), "COM1");
    EXPECT_EQ(f->ComPort1->LineSettings().baudRate, 1200);
    EXPECT_EQ(f->E_Numero->Text(), "3");  // start-up went on
    EXPECT_TRUE(f->Timer2->Enabled());
    std::filesystem::remove_all(folder);
  }
  {
    // Here the folder itself does not exist, so the settings file can be neither found nor
    // created.
    PaiementRig rig({"numero=3"}, ',', "missing-folder");
    EXPECT_FALSE(rig.Exists("paiement.ini"));
    EXPECT_EQ(rig.FMain->ComPort1->LineSettings().baudRate, 1200);
    EXPECT_TRUE(rig.FMain->Timer2->Enabled());
  }
}

// Only the value 1 switches the trace on; "yes" does not. The section name matches in any case,
// and spaces around "=" are allowed.
TEST(StartUp, OnlyEnabledOneInTheTraceSectionTracesTheLine) {
  const struct {
    const char* ini;  // null: no settings file
    bool traced;
  } cases[] = {
      {nullptr, false},
      {"[ComPort1]\r\nPort=COM1\r\n", false},
      {"[Trace]\r\nEnabled=0\r\n", false},
      {"[Trace]\r\nEnabled=yes\r\n", false},
      {"[trace]\nenabled = 1\n", true},
      {"[ComPort1]\r\nPort=COM1\r\n[Trace]\r\nEnabled=1\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(none)");
    const std::string folder = PaiementRig::MakeFolder();
    if (c.ini) std::ofstream(folder + "/paiement.ini", std::ios::binary) << c.ini;
    {
      TVirtualEventLoop loop;
      // The wire is declared before the application so that it outlives the port that opens its
      // line through it.
      MemoryWire wire;
      TApplication application(loop, folder + "/paiement.exe", {});
      auto* f = new TFMain(&application, ',');
      f->ComPort1->SetLineOpener(wire.Opener());
      // Opening and closing without sending anything leaves just the header and the closing line
      // in the trace.
      ASSERT_TRUE(f->ComPort1->Open());
      f->ComPort1->Close();
    }
    std::ifstream trace(folder + "/paiement-trace.txt", std::ios::binary);
    std::ostringstream text;
    // If there is no trace file, this copies nothing and the text stays empty, which is what the
    // untraced rows expect.
    text << trace.rdbuf();
    // 7E1 stands for 7 data bits, even parity and 1 stop bit, the design values, since no row
    // changes them.
    EXPECT_EQ(text.str(),
              c.traced ? "# paiement " PAIEMENT_VERSION " trace, COM1 1200 7E1\r\n# port closed\r\n" : "");
    std::ifstream ini(folder + "/paiement.ini", std::ios::binary);
    std::ostringstream settings;
    settings << ini.rdbuf();
    // The program never writes the section itself.
    if (c.ini) EXPECT_EQ(settings.str(), c.ini);
    else EXPECT_EQ(settings.str().find("[Trace]"), std::string::npos);
    std::filesystem::remove_all(folder);
  }
}

TEST(StartUp, TheDecimalSeparatorIsThePlatforms) {
  // Both characters are tried because a form with a fixed separator would pass one of the two
  // checks. Each temporary rig lives until its comparison is done.
  EXPECT_EQ(PaiementRig({}, ',').FMain->Virgule(), ',');
  EXPECT_EQ(PaiementRig({}, '.').FMain->Virgule(), '.');
}

}  // namespace
