/*
 * Sends TWAIN requests to the source as a host would and checks the code and condition that come
 * back, the message waiting for the host, and the calls that reach the fake engine. The Triplets
 * and Request suites share one fixture; the former follow the protocol, the latter mostly scan and
 * then read the request that the engine was handed. Settings, planned failures and noted calls
 * carry over from step to step within a test, so the order of its lines matters. The last test
 * calls a gamma function directly, without a source.
 */
#include "scan/twain/tests/session.h"

using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;

namespace {

using Triplets = Session;
using Request = Session;

TEST_F(Triplets, NeedAnOpenSourceAndTheirData) {
  alignas(8) std::uint8_t data[2048]{};
  const struct {
    TW_UINT32 dg;
    TW_UINT16 dat, msg, withoutData;
  } triplets[] = {{DG_CONTROL, DAT_CAPABILITY, MSG_GET, TWCC_SUCCESS},
                  {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWCC_BUMMER},
                  {DG_CONTROL, DAT_XFERGROUP, MSG_GET, TWCC_BADVALUE},
                  {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, TWCC_BADVALUE},
                  {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, TWCC_BUMMER},
                  {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWCC_BADVALUE},
                  {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWCC_BADVALUE},
                  {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, TWCC_BADPROTOCOL},
                  {DG_IMAGE, DAT_OLUSMINFO, MSG_GET, TWCC_BUMMER},
                  {DG_IMAGE, DAT_OLEDGEFILLAREA, MSG_GET, TWCC_BADPROTOCOL}};
  // Before opening, the state is checked ahead of data and protocol: even the triplets refused
  // below as TWCC_BADPROTOCOL answer TWCC_SEQERROR here.
  for (const auto& t : triplets) EXPECT_EQ(Call(t.dg, t.dat, t.msg, data), Refused(TWCC_SEQERROR)) << t.dat;
  EXPECT_EQ(Enable(MSG_DISABLEDS), Refused(TWCC_SEQERROR));
  EXPECT_EQ(Control(DAT_IDENTITY, MSG_OPENDS, nullptr), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Open({.dwMaxResolution = 600, .dwCommandType = 4}), Refused(TWCC_BUMMER));

  ASSERT_EQ(Open(), kOk);
  // Absent data has no common condition; DAT_CAPABILITY even fails with TWCC_SUCCESS as its
  // condition.
  for (const auto& t : triplets) EXPECT_EQ(Call(t.dg, t.dat, t.msg, nullptr), Refused(t.withoutData)) << t.dat;
  EXPECT_EQ(Open(), Refused(TWCC_OPERATIONERROR));
  EXPECT_EQ(Call(DG_AUDIO, DAT_STATUS, MSG_GET, data), Refused(TWCC_SUCCESS));
}

TEST_F(Triplets, EventsAnnounceTheImageThenTheScannersButtons) {
  Open();
  const auto poll = [&](TW_UINT16 sent = MSG_NULL) {
    TW_EVENT event{nullptr, sent};
    return std::pair{Control(DAT_EVENT, MSG_PROCESSEVENT, &event).code, event.TWMessage};
  };
  EXPECT_EQ(poll(), std::pair(TWRC_NOTDSEVENT, MSG_NULL));
  Enable();
  EXPECT_EQ(Pending(MSG_GET), 0);
  // The image is announced once; the next poll still belongs to the source but carries MSG_NULL.
  // Pending answers 0 before the announcement and 0xFFFF, a count not known, after it.
  EXPECT_EQ(poll(), std::pair(TWRC_DSEVENT, MSG_XFERREADY));
  EXPECT_EQ(poll(), std::pair(TWRC_DSEVENT, MSG_NULL));
  EXPECT_EQ(Pending(MSG_GET), 0xFFFF);
  TakeImage();

  for (const auto& [event, message] : {std::pair{kScStartButton, MSG_OLDEVICEEVENT1},
                                       {kScSecondButton, MSG_OLDEVICEEVENT2},
                                       {kScServerStopped, MSG_CLOSEDSREQ}}) {
    engine.event = event;
    EXPECT_EQ(poll(), std::pair(TWRC_DSEVENT, message));
  }
  // The failed keep-alive doesn't show in the poll's code. The host learns of it from the pending
  // message, which asks it to close the source.
  engine.failing = "control", engine.error = kScConnectionLost;
  EXPECT_EQ(poll(MSG_OLKEEPCONNECTION).first, TWRC_DSEVENT);
  EXPECT_EQ(PendingMessage(), MSG_CLOSEDSREQ);
}

TEST_F(Triplets, FeederJobHoldsTheScannerAndCountsItsPages) {
  Open();
  Set(CAP_FEEDERENABLED, true);
  Set(CAP_XFERCOUNT, 2);
  engine.pagesLeft = 5;
  Enable();
  EXPECT_EQ(TakeImage(), 0xFFFF);
  EXPECT_EQ(PendingMessage(), MSG_XFERREADY);
  TW_IMAGEINFO info;
  Image(DAT_IMAGEINFO, MSG_GET, &info);
  EXPECT_EQ(TakeImage(), 0);
  EXPECT_EQ(engine.para.PageCount, 2);
  // One capture and one release enclose both pages, so the scanner stays reserved between them.
  // The second page has neither "fit" nor "first feed", just "fit next" and its own set-up.
  EXPECT_THAT(Calls(), ElementsAre("capture", "fit", "first feed", "set up", "band", "band", "end", "fit next",
                                   "set up", "band", "band", "end", "release"));

  Control(DAT_IDENTITY, MSG_CLOSEDS, nullptr);
  Open(OfficeScanner(), kOwnApplicationName);
  Set(CAP_FEEDERENABLED, true);
  Set(CAP_OLAUTOLAYOUT, true);
  Enable();
  EXPECT_EQ(Band(), Refused(TWCC_BADPROTOCOL));
  Image(DAT_IMAGEINFO, MSG_GET, &info);
  EXPECT_EQ(TakeImage(), 0xFFFF);
  EXPECT_EQ(PendingMessage(), MSG_NULL);
  // The failure is planned after the first page, so the second page's fitting meets it: the info
  // request is refused and the reason waits as a message.
  engine.failing = "fit next", engine.error = kScFeederJam;
  EXPECT_EQ(Image(DAT_IMAGEINFO, MSG_GET, &info), Refused(TWCC_BADVALUE));
  EXPECT_EQ(PendingMessage(), MSG_OLPAGEFITFAILED);
}

TEST_F(Triplets, AnAbandonedImageIsStoppedAndTheNextIsSetUpAfresh) {
  Open();
  for (const TW_UINT16 how : {MSG_RESET, MSG_DISABLEDS, MSG_ENDXFER}) {
    SCOPED_TRACE(how);
    Enable();
    Band();
    Calls();
    if (how == MSG_DISABLEDS)
      Enable(how);
    else
      Pending(how);
    // A reset or disable aborts the half-read image and then ends it. MSG_ENDXFER ends it without
    // an abort, and as no image follows, the scanner is released.
    EXPECT_THAT(Calls(), how == MSG_ENDXFER ? std::vector<std::string>({"end", "release"})
                                            : std::vector<std::string>({"abort", "end"}));
    Scan();
    EXPECT_THAT(Calls(), Contains("set up"));
  }
  Enable();
  Pending(MSG_RESET);
  EXPECT_EQ(PendingMessage(), MSG_NULL);
}

TEST_F(Triplets, EngineErrorsBecomeReturnCodesAndCloseRequests) {
  const struct {
    ScErrCode error;
    Outcome outcome;
    TW_UINT16 message;
    const char* closing;
  } cases[] = {{kScCancelled, {TWRC_CANCEL, TWCC_SUCCESS}, MSG_NULL, "close"},
               {kScDiskFull, {TWRC_CANCEL, TWCC_FILEWRITEERROR}, MSG_NULL, "close"},
               {kScResolutionTooHighForDescreening, {TWRC_CANCEL, TWCC_OLDESCREENINGRESOLUTION}, MSG_NULL, "close"},
               {kScCaptureRefused, Refused(TWCC_BUMMER), MSG_CLOSEDSREQ, "close"},
               {kScReadFailed, Refused(TWCC_CHECKDEVICEONLINE), MSG_CLOSEDSREQ, "close after error"}};
  engine.failing = "band";
  for (const auto& c : cases) {
    Open();
    engine.error = c.error;
    Enable();
    EXPECT_EQ(Band(), c.outcome) << c.error;
    EXPECT_EQ(PendingMessage(), c.message) << c.error;
    Control(DAT_IDENTITY, MSG_CLOSEDS, nullptr);
    // The engine is told "after error" for the read failure alone; a refused capture also asks the
    // host to close, yet closes plainly.
    EXPECT_EQ(Calls().back(), c.closing) << c.error;
  }

  Open();
  engine.failing = "end", engine.error = kScFeederJam;
  Enable();
  TW_PENDINGXFERS pending{};
  // The transfer counts as ended although the engine failed: the code is success and the condition
  // carries the error. Pending() can't be used, as it expects kOk.
  EXPECT_EQ(Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), (Outcome{TWRC_SUCCESS, TWCC_OPERATIONERROR}));
}

TEST_F(Triplets, DescribeTheImageAndItsBuffers) {
  Open();
  TW_SETUPMEMXFER setup;
  Control(DAT_SETUPMEMXFER, MSG_GET, &setup);
  EXPECT_EQ(std::tuple(setup.MinBufSize, setup.MaxBufSize, setup.Preferred),
            std::tuple(43080, 43080 * 9840, 43080 * 12));

  SetResolution(200);
  // 2 by 5 inches at 200 dpi is 400 by 1000 pixels; the quarter turn swaps them to 1000 by 400. A
  // row takes 1000 * 3 = 3000 bytes, and 255000 is 85 such rows.
  Set(ICAP_FRAMES, Value::Frame(1, 1, 3, 6));
  Set(ICAP_ORIENTATION, TWOR_ROT90);
  Enable();
  TW_IMAGEINFO info;
  Image(DAT_IMAGEINFO, MSG_GET, &info);
  EXPECT_EQ(std::tuple(info.ImageWidth, info.ImageLength, info.BitsPerPixel), std::tuple(1000, 400, 24));
  Control(DAT_SETUPMEMXFER, MSG_GET, &setup);
  EXPECT_EQ(std::tuple(setup.MinBufSize, setup.MaxBufSize, setup.Preferred), std::tuple(3000, 255000, 255000));
  Enable(MSG_DISABLEDS);

  TWOL_LOCATIONDATA skew{.actualWidth = -1, .actualHeight = 30};
  EXPECT_EQ(Image(DAT_OLSKEWINFO, MSG_SET, &skew), Refused(TWCC_BADVALUE));
  skew.actualWidth = INT32_MAX;
  EXPECT_EQ(Image(DAT_OLSKEWINFO, MSG_SET, &skew), Refused(TWCC_BADVALUE));
  skew.actualWidth = 20;
  Image(DAT_OLSKEWINFO, MSG_SET, &skew);
  Set(CAP_OLSKEW, true);
  Set(ICAP_BITDEPTH, 16);
  Image(DAT_IMAGEINFO, MSG_GET, &info);
  // The skew size, 20 by 30, replaces the frame's and is turned like it, giving 30 by 20. Three
  // channels of 16 bits make 48.
  EXPECT_EQ(std::tuple(info.ImageWidth, info.ImageLength, info.BitsPerPixel), std::tuple(30, 20, 48));
  TW_HANDLE picture;
  EXPECT_EQ(Image(DAT_IMAGENATIVEXFER, MSG_GET, &picture), Refused(TWCC_OPERATIONERROR));

  Set(ICAP_UNITS, TWUN_PIXELS);
  TW_IMAGELAYOUT layout;
  Image(DAT_IMAGELAYOUT, MSG_GET, &layout);
  // The layout keeps the frame unturned, in pixels: 1, 1, 3, 6 inches times 200.
  EXPECT_EQ(layout.Frame, Value::Frame(200, 200, 600, 1200).As<TW_FRAME>());
  Set(ICAP_PIXELTYPE, TWPT_BW);
  TW_PALETTE8 palette;
  Image(DAT_PALETTE8, MSG_GET, &palette);
  EXPECT_EQ(std::tuple(palette.NumColors, palette.Colors[1].Channel2), std::tuple(2, 255));

  TWOL_HARDWAREINFO hardware;
  Control(DAT_OLHARDWAREINFO, MSG_GET, &hardware);
  EXPECT_EQ(twain::Text(hardware.ProductName), "Desk");
  EXPECT_EQ(std::tuple(hardware.ADFHeight, hardware.FocusMin, hardware.RedCorrectionMatrix[2].Matrix[8].Whole),
            std::tuple(19200, -20, 1));
}

TEST_F(Triplets, AFrameRunIsSetBackwardsAndScannedForwards) {
  Open(WithFilmUnit(kTPUKindPlain));
  Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  const auto setFrame = [&](TW_UINT16 count, TW_UINT16 frame) {
    Set(ICAP_FRAMES, Value::Frame(0, frame, 1, frame + 1));
    TWOL_SETTINGFRAME setting{count, frame};
    return Image(DAT_OLSETTINGFRAME, MSG_SET, &setting);
  };
  // A run is entered from its last frame down without gaps: 2 of 3 can't come first, and after 3
  // it can't jump to 1. Frame 1 comes from ICAP_FRAMES itself.
  EXPECT_EQ(setFrame(3, 2), Refused(TWCC_BADVALUE));
  EXPECT_EQ(setFrame(3, 3), kOk);
  EXPECT_EQ(setFrame(3, 1), Refused(TWCC_BADVALUE));
  EXPECT_EQ(setFrame(3, 2), kOk);
  Set(ICAP_FRAMES, Value::Frame(0, 1, 1, 2));

  Scan();
  EXPECT_THAT(Calls(), IsSupersetOf({"capture", "run 3@3;2@2;1@1;", "frame 1/3"}));
  Scan();
  // The whole run was handed over at the first scan. The middle frame then needs no capture, run
  // or release; the last one releases the scanner and ends the run.
  EXPECT_THAT(Calls(), ElementsAre("fit", "frame 2/3", "set up", "band", "band", "end"));
  Scan();
  EXPECT_THAT(Calls(), IsSupersetOf({"frame 3/3", "release", "end run"}));
  Image(DAT_OLSETTINGFRAME, MSG_RESET, nullptr);
  Scan();
  EXPECT_THAT(Calls(), IsSupersetOf({"run 1@1;", "frame 1/1"}));
}

TEST_F(Triplets, FilmRequestsAreCheckedAndPassedOn) {
  Open(WithFilmUnit(kTPUKindFilmLoader));
  Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  Set(CAP_OLFILMTYPE, 1);
  TWOL_VARTOPREVIEWINFO preview;
  Image(DAT_OLVARTOPREVIEWINFO, MSG_GET, &preview);
  EXPECT_EQ(std::tuple(preview.ModelID, preview.ScannedUnit, preview.DocumentSource, preview.HolderType),
            std::tuple(0x77, kUnitFilmLoader, kSourceColorNegative, 6));

  SetResolution(300);
  for (const TW_UINT16 unit : {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PIXELS}) {
    Set(ICAP_UNITS, unit);
    Image(DAT_OLCALCMARGIN, MSG_GET, &preview);
    EXPECT_THAT(Calls(), ElementsAre("margin 300x450"));
  }

  const auto bufferFor = [&](TW_UINT16 bits, std::int32_t width, std::int32_t height) {
    TWOL_SETUPEXTRACTIMAGE setup{.Location = {.kind = bits, .actualWidth = width, .actualHeight = height}};
    return Image(DAT_OLSETUPEXTRACT, MSG_GET, &setup) ? std::int64_t{setup.BufferSize} : setup.Status;
  };
  // 101 pixels * 3 bytes * 2 rows = 606: rows aren't padded.
  EXPECT_EQ(bufferFor(24, 101, 2), 606);
  EXPECT_EQ(bufferFor(8, 101, 2), -1);
  EXPECT_EQ(bufferFor(32, 101, -2), -1);
  // 0x10000 * 0x4000 * 4 bytes is 2^32, one more than 32 bits can hold, and is refused instead of
  // wrapping to 0.
  EXPECT_EQ(bufferFor(32, 0x10000, 0x4000), -1);

  engine.failing = "extract", engine.error = kScNoMemory;
  TWOL_EXTRACTIMAGE extract{};
  EXPECT_EQ(Image(DAT_OLEXTRACT, MSG_GET, &extract), Refused(TWCC_LOWMEMORY));
  TWOL_USMINFOEX usm{.Info = {.Resolution = 300}};
  Image(DAT_OLUSMINFOEX, MSG_GET, &usm);
  EXPECT_EQ(std::tuple(usm.Info.Param.Strength, usm.Info.ReviseBase[8], usm.NumPairs, usm.Pairs[2][1]),
            std::tuple(300, 9, 3, 7));
}

TEST_F(Request, ToneTablesAndMatrixComeFromTheChosenPlace) {
  Open();
  const auto chosen = [&] {
    // The braces fix the order, left to right, so the scan has refreshed `engine.para` before the
    // matrix is read from it.
    return std::pair<int, double>{Scan().ColorPara->GammaTable.channel[0][1], engine.para.ColorPara->ColorMatrix[0]};
  };
  EXPECT_EQ(chosen(), std::pair(219, 2.0));
  Set(CAP_OLPRINTCOLORACCORD, true);
  EXPECT_EQ(chosen(), std::pair(219, 2 * 0.8531));
  Set(CAP_OLPRINTCOLORACCORD, false);
  Set(CAP_OLEXPOSUREMODE, kExposurePreview);
  EXPECT_EQ(chosen(), std::pair(1, 1.0));

  Set(CAP_OLEXPOSUREMODE, kExposureByHost);
  TWOL_RGBMATRIX matrix{{{5, 0}}};
  Image(DAT_OLRGBMATRIX, MSG_SET, &matrix);
  TW_RGBRESPONSE response{};
  // The entry's own Index decides: place 200 in the array still sets tone 1.
  response.Response[200] = {1, 42, 0, 0};
  Image(DAT_RGBRESPONSE, MSG_SET, &response);
  EXPECT_EQ(chosen(), std::pair(42, 5.0));

  TWOL_AUTOEXPOSURE exposure{.FilmKind = 1};
  engine.failing = "expose";
  EXPECT_EQ(Image(DAT_OLAUTOEXPOSURE, MSG_SET, &exposure), Refused(TWCC_BADVALUE));
  // The failing engine has already put 99 into its table, yet the earlier 42 must survive.
  EXPECT_EQ(chosen().first, 42);
  engine.failing = "";
  Image(DAT_OLAUTOEXPOSURE, MSG_SET, &exposure);
  EXPECT_EQ(chosen().first, 99);
  // FilmKind 1 turns into 0 for the exposure library. The request's own ScreenGamma is zero, so
  // the source's setting is sent.
  EXPECT_EQ(engine.exposure.filmCode, 0);
  EXPECT_NEAR(engine.exposure.screenGamma, 2.2, 0.001);

  Set(CAP_OLCOLORRESTORATION, true);
  Image(DAT_OLRGBMATRIX, MSG_GET, &matrix);
  EXPECT_EQ(std::pair(matrix.Matrix[0].Whole, matrix.Matrix[1].Whole), (std::pair<TW_INT16, TW_INT16>(4, -1)));
}

TEST_F(Request, LineArtTurnsOffWhatNeedsTones) {
  Open();
  Set(CAP_OLDESCREENING, true);
  Set(CAP_OLUNSHARPMASK, true);
  Set(ICAP_LIGHTSOURCE, TWLS_RED);
  const CScanPara& para = Scan();
  const auto summary = [&] {
    Scan();
    const ColorPara& color = *para.ColorPara;
    return std::vector<int>{para.IPPara->MoirePara->Moire,          para.IPPara->USMPara->USM,
                            static_cast<int>(color.DropOutType),    color.Threshold,
                            static_cast<int>(color.MonoOptionType), color.GammaTable.channel[0][1]};
  };
  // Columns in order: descreening, unsharp mask, drop-out colour, threshold, mono option, tone
  // mark. In colour the red lamp has no effect and the threshold is -1.
  EXPECT_THAT(summary(), ElementsAre(true, true, 0, -1, 0, 219));
  Set(ICAP_PIXELTYPE, TWPT_BW);
  EXPECT_THAT(summary(), ElementsAre(false, false, 1, 128, 0, 1));
  Set(CAP_OLAAS, 1);
  EXPECT_THAT(summary(), ElementsAre(false, false, 1, 128, 0, 77));
  SetHalftone("Area Segmentation");
  EXPECT_THAT(summary(), ElementsAre(false, false, 1, 173, 2, 219));
  Set(CAP_OLDIGITALICE, true);
  EXPECT_EQ(Enable(), Refused(TWCC_BADVALUE));
}

TEST_F(Request, FilmHasItsOwnSourcesAndCorrections) {
  Open(WithFilmUnit(kTPUKindFilmLoader));
  Set(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  EXPECT_EQ(Scan().OptionType, OptionType::kFilmLoader);
  Set(CAP_OLAFLFILMTYPE, 1);
  Set(CAP_OLFILMTYPE, 3);
  Set(ICAP_PIXELTYPE, TWPT_GRAY);
  for (const TW_UINT16 id : {CAP_OLDESCREENING, CAP_OLCMM, CAP_OLGRAINREDUCTION, CAP_OLDIGITALICE, CAP_OLVBISUPPORT})
    Set(id, true);
  const IPPara& steps = *Scan().IPPara;
  EXPECT_EQ(std::pair(engine.para.OptionType, engine.option), std::pair(OptionType::kFilm, OptionType::kFilm));
  EXPECT_EQ(engine.para.ColorPara->DropOutType, 2u);
  EXPECT_EQ(std::tuple(steps.MoirePara->Moire, steps.CMMPara->CMM, steps.GrainReductionPara->GrainReduction,
                       steps.DICEPara->DICEType, steps.VBIPara->VBI),
            std::tuple(false, false, true, 2, false));
}

TEST_F(Request, ResolutionIsSplitAsTheScannerZooms) {
  const struct {
    std::uint32_t commandType;
    double dpi, scaling;
    std::uint32_t resolution, zoom;
  } cases[] = {{3, 300, 1.5, 450, 100}, {1, 300, 1, 600, 50}, {1, 1200, 2, 1200, 200}, {1, 50, 0.5, 50, 50}};
  // Resolution times zoom equals dpi times scaling in each row: 600 at 50 % for 300 dpi unscaled,
  // 1200 at 200 % for 1200 dpi doubled. Command type 3 keeps the zoom at 100 and puts the scaling
  // into the resolution instead: 300 * 1.5 = 450.
  for (const auto& c : cases) {
    HardwareInfo hardware = OfficeScanner();
    hardware.dwCommandType = c.commandType;
    Reopen(hardware);
    SetResolution(c.dpi);
    Set(ICAP_XSCALING, c.scaling);
    const SizePara& size = *Scan().SizePara;
    EXPECT_EQ(std::pair(size.ResolutionX, size.ScaleX), std::pair(c.resolution, c.zoom));
  }
  Set(CAP_OLUSERINTERFACE, true);
  Set(ICAP_XSCALING, 0.0);
  EXPECT_EQ(Enable(), Refused(TWCC_BADVALUE));
}

TEST_F(Request, CarriesAWholeCallbackAddress) {
  Open();
  const PMProgressProc callback = [](DialogType, std::int32_t) { return false; };
  // The value is as wide as a pointer although its type says 32 bits. A nonzero number of plain
  // width is refused and leaves the earlier callback in place, while 0 removes it.
  EXPECT_EQ(Set(CAP_OLPROGRESS, Value::Of(TWTY_UINT32, callback)), kOk);
  EXPECT_EQ(Set(CAP_OLPROGRESS, Value::Number(TWTY_UINT32, 0x1234)), Refused(TWCC_BADVALUE));
  EXPECT_EQ(Scan().ProgressCallback, callback);
  EXPECT_EQ(Set(CAP_OLPROGRESS, Value::Number(TWTY_UINT32, 0)), kOk);
  EXPECT_EQ(Scan().ProgressCallback, nullptr);
}

TEST(RedCorrection, BendsEachChannelAndIgnoresNonsense) {
  const GammaStruct identity = GammaStruct::Identity();
  // Only the diagonal counts: red doubles 64 to 128, green times 1 stays, and blue's negative
  // factor is ignored. The nines would show if other elements were used.
  const GammaStruct bent = CorrectReddishGamma(identity, {2, 9, 9, 9, 1, 9, 9, 9, -1});
  EXPECT_EQ(bent.channel[0][64], 128);
  EXPECT_EQ(bent.channel[1], identity.channel[1]);
  EXPECT_EQ(bent.channel[2], identity.channel[2]);
}

}  // namespace
