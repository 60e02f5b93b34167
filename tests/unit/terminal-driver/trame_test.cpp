// The two frames byte for byte, the amount text and the field rules, seen on
// the wire: the driver's own frame is what it writes after the peer's ACK.

#include <gtest/gtest.h>

#include "driver_rig.h"

namespace {

Bytes Hex(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

Bytes Repeat(int value, int times) { return Bytes(static_cast<std::size_t>(times), static_cast<std::uint8_t>(value)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The frame the driver sends once its ENQ is acknowledged.
Bytes SentFrame(DriverRig& rig) {
  // The till opens with START; the terminal goes straight to SENDRESPONSE, with no request
  // received first. The tests set their fields before this call.
  if (rig.driver->Caisse()) {
    rig.driver->CONNECT();
    EXPECT_EQ(rig.driver->START(), ERROR_OK);
  } else {
    rig.driver->CONNECT();
    rig.driver->SENDRESPONSE();
  }
  // Nothing but the ENQ may go out before the ACK. Taking it here leaves the frame alone in the
  // returned bytes.
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  rig.Feed({A_ACK});
  return rig.TakeWritten();
}

std::string AmountField(double montant, char virgule = ',') {
  DriverRig rig(true, virgule);
  rig.Requete();
  rig.driver->SetMontant(montant);
  const Bytes frame = SentFrame(rig);
  return std::string(frame.begin() + 3, frame.begin() + 11);
}

// By position: STX, till 05, amount 00001250 for 12.50, then reply wanted, mode and type as 0, 1,
// 0, currency 978, ten blanks of private data, ETX and the check byte. The check byte is the XOR
// of everything after STX up to and including ETX: running values are 05 after the till, 03 after
// the amount, 32 after 010, 04 after 978 and 07 after ETX.
TEST(Trame, RequestFrameOfTheReferenceExample) {
  DriverRig rig(true);
  rig.Requete();
  EXPECT_EQ(SentFrame(rig), Concat({Hex({0x02, 0x30, 0x35, 0x30, 0x30, 0x30, 0x30, 0x31, 0x32, 0x35, 0x30, 0x30,
                                          0x31, 0x30, 0x39, 0x37, 0x38}),
                                     Repeat(0x20, 10), Hex({0x03, 0x07})}));
}

// The status follows the till number, so the amount starts at byte 4, one later than in the
// request, and is padded with blanks instead of zeros. Reply wanted and type are not sent back,
// which gives 28 bytes against 29.
TEST(Trame, ShortResponseFrameOfTheReferenceExample) {
  DriverRig rig(false);
  rig.Requete();
  rig.driver->SetStat('0');
  EXPECT_EQ(SentFrame(rig), Concat({Hex({0x02, 0x30, 0x35, 0x30, 0x20, 0x20, 0x20, 0x20, 0x31, 0x32, 0x35, 0x30,
                                          0x31, 0x39, 0x37, 0x38}),
                                     Repeat(0x20, 10), Hex({0x03, 0x37})}));
}

// The text sits between mode and currency: the 28 bytes of the short form plus 55 give 83. The 13
// characters used here follow 42 blanks.
TEST(Trame, ExtendedResponseCarriesTheTextRightJustifiedIn55Bytes) {
  DriverRig rig(false);
  rig.Requete(true);
  rig.driver->SetStat('0');
  rig.driver->SetReponse("ACCORD 123456");
  const Bytes frame = SentFrame(rig);
  ASSERT_EQ(frame.size(), 83u);
  EXPECT_EQ(frame, Reponse05('0', true, "ACCORD 123456"));
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even cent, 12 and 38.
// 1234.567 is no tie and rounds up; 999999.99 fills all eight digits.
TEST(Trame, AmountTextHasTwoDecimalsRoundedHalfToEvenWhateverTheSeparator) {
  const struct {
    double montant;
    const char* field;
  } cases[] = {
      {12.5, "00001250"}, {3, "00000300"},      {0.07, "00000007"},      {1234.567, "00123457"},
      {0, "00000000"},    {0.125, "00000012"},  {0.375, "00000038"},     {999999.99, "99999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountField(c.montant, ','), c.field) << c.montant;
    EXPECT_EQ(AmountField(c.montant, '.'), c.field) << c.montant;
  }
}

// Zero still shows three digits, as 0.00 without its separator; only the five places before them
// are blank.
TEST(Trame, ResponseAmountIsBlankFilled) {
  DriverRig rig(false);
  rig.Requete();
  rig.driver->SetMontant(0);
  const Bytes frame = SentFrame(rig);
  EXPECT_EQ(std::string(frame.begin() + 4, frame.begin() + 12), "     000");
}

// Digits are lost on the left: 123 becomes 23 and 1978 becomes 978. The sign of -7 and -36 is
// dropped, giving 07 and 036.
TEST(Trame, NumbersKeepTheirLastDigitsAndNeverASign) {
  const struct {
    std::int32_t numCaisse, devise;
    const char *caisseField, *deviseField;
  } cases[] = {
      {5, 978, "05", "978"}, {0, 36, "00", "036"}, {123, 1978, "23", "978"}, {-7, -36, "07", "036"},
  };
  for (const auto& c : cases) {
    DriverRig rig(true);
    rig.Requete();
    rig.driver->SetNumCaisse(c.numCaisse);
    rig.driver->SetDevise(c.devise);
    const Bytes frame = SentFrame(rig);
    ASSERT_EQ(frame.size(), 29u);
    EXPECT_EQ(std::string(frame.begin() + 1, frame.begin() + 3), c.caisseField);
    EXPECT_EQ(std::string(frame.begin() + 14, frame.begin() + 17), c.deviseField);
    EXPECT_EQ(frame[27], A_ETX);
  }
}

// Text loses its end, unlike the numbers, which lose their first digits.
TEST(Trame, PrivateDataIsRightJustifiedAndCutToTenCharacters) {
  const struct {
    const char *privee, *field;
  } cases[] = {{"", "          "}, {"AB", "        AB"}, {"0123456789XY", "0123456789"}};
  for (const auto& c : cases) {
    DriverRig rig(true);
    rig.Requete();
    rig.driver->SetPrivee(c.privee);
    const Bytes frame = SentFrame(rig);
    EXPECT_EQ(std::string(frame.begin() + 17, frame.begin() + 27), c.field);
  }
}

TEST(Trame, ReplyWantedModeAndTypeAreSentUnchanged) {
  DriverRig rig(true);
  rig.Requete(true);
  rig.driver->SetMode('A');
  rig.driver->SetTypePaye('3');
  const Bytes frame = SentFrame(rig);
  EXPECT_EQ(frame[11], '1');
  EXPECT_EQ(frame[12], 'A');
  EXPECT_EQ(frame[13], '3');
}

// The letter is skipped and does not end the number: 0012A450 is read as 0012450 hundredths,
// 124.50. The private data keeps its leading blanks.
TEST(Trame, TerminalRoleReadsTheRequestFieldsLeniently) {
  DriverRig rig(false);
  rig.driver->CONNECT();
  rig.driver->START();
  rig.Feed({A_ENQ});
  // Till " 7", amount with a letter among its digits, extended reply, mode C, type 2.
  rig.Feed(Frame(std::string(" 7") + "0012A450" + "1" + "C2" + "036" + "   private"));
  rig.Feed({A_EOT});
  EXPECT_EQ(rig.driver->Transaction(), 1);
  EXPECT_EQ(rig.driver->NumCaisse(), 7);
  EXPECT_DOUBLE_EQ(rig.driver->Montant(), 124.50);
  EXPECT_TRUE(rig.driver->QueryRep());
  EXPECT_EQ(rig.driver->Mode(), 'C');
  EXPECT_EQ(rig.driver->TypePaye(), '2');
  EXPECT_EQ(rig.driver->Devise(), 36);
  EXPECT_EQ(rig.driver->Privee(), "   private");
}

// The 80 bytes of fields, with STX, ETX and the check byte, make the 83 of the extended form that
// Requete(true) asks for. The text keeps its 48 leading blanks.
TEST(Trame, TillRoleTakesStatusAndTextButNoOtherField) {
  DriverRig rig(true);
  rig.Requete(true);
  SentFrame(rig);
  rig.Feed({A_ACK});
  rig.Feed({A_ENQ});
  // Another till number, amount, mode and currency: none is read back.
  rig.Feed(Frame(std::string("97") + "2" + "      99" + "C" + std::string(48, ' ') + "REFUSEE" + "840" + "xxxxxxxxxx"));
  EXPECT_EQ(rig.driver->Stat(), '2');
  EXPECT_EQ(rig.driver->Reponse(), std::string(48, ' ') + "REFUSEE");
  EXPECT_EQ(rig.driver->NumCaisse(), 5);
  EXPECT_DOUBLE_EQ(rig.driver->Montant(), 12.5);
  EXPECT_EQ(rig.driver->Mode(), '1');
  EXPECT_EQ(rig.driver->Devise(), 978);
  EXPECT_EQ(rig.driver->Privee(), "");
  EXPECT_EQ(rig.driver->Transaction(), 2);
}

TEST(Trame, ExtendedFormIsCheckedOnByte82EvenWhenTheFirst28BytesFormAShortFrame) {
  DriverRig rig(true);
  rig.Requete(true);
  SentFrame(rig);
  rig.Feed({A_ACK});
  rig.Feed({A_ENQ});
  rig.TakeWritten();
  rig.TakeEvents();
  Bytes response = Reponse05('0');  // a valid short frame…
  response.resize(83, ' ');         // …in the 83 bytes of an extended one
  rig.Feed(response);
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_NAK});
  EXPECT_EQ(rig.driver->Transaction(), 1);
}

// What a faulty line does to a response that its check byte may not see.
TEST(Trame, AResponseOutOfShapeIsRefusedWhateverItsCheckByte) {
  // Keeps the check byte right for whatever the changes did to the frame.
  auto reckoned = [](Bytes frame) {
    std::uint8_t lrc = 0;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) lrc ^= frame[i];
    frame.back() = lrc;
    return frame;
  };
  const Bytes good = Reponse05('0', true, "PAIEMENT ACCEPTE");
  Bytes shifted = good;  // ETX lost, a blank doubled: the same length
  // The two changes cancel in length: the check byte is still byte 82, but byte 81 now holds
  // private data where ETX belongs.
  shifted.erase(shifted.begin() + 81);
  shifted.insert(shifted.begin() + 20, ' ');
  Bytes longer = good;  // the status doubled
  longer.insert(longer.begin() + 3, good[3]);
  Bytes trailing = good;  // a byte too many after the check byte
  trailing.push_back(' ');
  const struct {
    const char* name;
    Bytes frame;
  } rows[] = {
      {"ETX out of its place", reckoned(shifted)},
      {"a byte doubled", reckoned(longer)},
      {"a byte too many after the check byte", trailing},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(true);
    rig.Requete(true);
    SentFrame(rig);
    rig.Feed({A_ACK});
    rig.Feed({A_ENQ});
    rig.TakeWritten();
    const Bytes& frame = row.frame;
    // Fed in two pieces, the frame must be judged as a whole: one NAK is expected, not one for
    // each piece.
    rig.Feed(Slice(frame, 0, 40));
    rig.Feed(Slice(frame, 40, frame.size()));
    EXPECT_EQ(rig.TakeWritten(), Bytes{A_NAK});
    EXPECT_EQ(rig.driver->Transaction(), 1);
    EXPECT_EQ(rig.driver->Stat(), '\0');
    // The terminal's next, good copy is taken.
    rig.Feed(good);
    EXPECT_EQ(rig.TakeWritten(), Bytes{A_ACK});
    EXPECT_EQ(rig.driver->Transaction(), 2);
  }
}

// An odd number of digits gets a zero in front: 256 is 100 in hexadecimal and comes out as 0100.
TEST(Dectohex, EvenNumberOfUpperCaseDigits) {
  const struct {
    std::int32_t value;
    const char* hex;
  } cases[] = {{6, "06"}, {21, "15"}, {255, "FF"}, {0, "00"}, {256, "0100"}, {0xABC, "0ABC"}};
  for (const auto& c : cases) EXPECT_EQ(DECTOHEX(c.value), c.hex) << c.value;
}

}  // namespace
