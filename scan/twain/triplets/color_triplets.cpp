// The triplets of CImgTriplet that deal in tone tables and colour matrices.
#include "scan/imageproc/api/libraries/glimra.h"
#include "scan/twain/triplets/img_triplet.h"

namespace {

// Each row adds up to 1 (0.8531 + 0.1606 - 0.0137), so equal red, green and blue stay equal.
constexpr ColorStruct dAdbeRGBCoeff{0.8531, 0.1606, -0.0137, 0.0274, 0.9690, 0.0036, 0.0085, 0.0982, 0.8933};
constexpr float kPrintGamma = 1.8f;

// The auto-exposure library numbers positive and negative film the other way round.
std::uint16_t GlimraFilmCode(FilmType film) {
  // Indexed by FilmType: 0 and 1 trade places, 2 and 3 stay. Kinds past the last film type count
  // as reflective and never reach the table.
  constexpr std::uint16_t kCodes[] = {1, 0, 2, 3};
  return film <= FilmType::kMonoNegative ? kCodes[static_cast<int>(film)] : glimra::kReflective;
}

}  // namespace

Condition CImgTriplet::ImageRGBResponseMsg(TW_UINT16 msg, TW_RGBRESPONSE* response) {
  if (msg != MSG_GET && msg != MSG_GETDEFAULT && !IsWrite(msg)) return TWCC_BADPROTOCOL;
  // The message is judged first, then the data, then the state, so a request with several mistakes
  // is answered for the first. A reset needs no data.
  if (!response && msg != MSG_RESET) return TWCC_BUMMER;
  if (IsWrite(msg) && state_ != TwainState::kOpen) return TWCC_SEQERROR;

  if (msg == MSG_RESET) {
    response_ = GammaStruct::Identity();
  } else if (msg == MSG_SET) {
    auto& [red, green, blue] = response_.channel;
    // `Index`, not the position, picks the entry: tones that aren't listed keep their former
    // value, and for a repeated index the last one counts.
    for (const TW_ELEMENT8& entry : response->Response) {
      red[entry.Index] = entry.Channel1;
      green[entry.Index] = entry.Channel2;
      blue[entry.Index] = entry.Channel3;
    }
  } else {
    // The channels are copied, so they outlive the temporary that the conditional yields.
    const auto [red, green, blue] = (msg == MSG_GET ? response_ : GammaStruct::Identity()).channel;
    for (int i = 0; i < 256; ++i) response->Response[i] = {static_cast<TW_UINT8>(i), red[i], green[i], blue[i]};
  }
  return TWCC_SUCCESS;
}

// Print colour accord fixes the gamma at 1.8 and overrides the screen setting; SetLUTWithGlimra3
// keeps to that by ignoring the request's gamma then.
AutoExposurePara CImgTriplet::MakeAutoExposurePara(std::uint16_t filmCode) const {
  return {.filmCode = filmCode,
          .cmmCode = caps_.Flag(CAP_OLCMM) ? glimra::kCmmOn : glimra::kCmmOff,
          .restorationCode = caps_.Flag(CAP_OLCOLORRESTORATION) ? glimra::kRestoreColor : glimra::kNoRestoration,
          .screenGamma = caps_.Flag(CAP_OLPRINTCOLORACCORD) ? kPrintGamma : caps_.Real(CAP_OLSCREENGAMMA)};
}

Condition CImgTriplet::SetLUTWithGlimra3(const TWOL_AUTOEXPOSURE& request) {
  if (state_ != TwainState::kOpen) return TWCC_SEQERROR;

  AutoExposurePara para = MakeAutoExposurePara(GlimraFilmCode(FilmType{request.FilmKind}));
  para.preview = request.Preview;
  para.x0 = request.Area[0];
  para.y0 = request.Area[1];
  para.x1 = request.Area[2];
  para.y1 = request.Area[3];
  para.imageGamma = request.GammaEncoded ? 1.8f : 1.0f;
  para.extra = request.Extra;
  // A zero gamma means the request has none and the capability's value stands.
  if (request.ScreenGamma != TW_FIX32{} && !caps_.Flag(CAP_OLPRINTCOLORACCORD))
    para.screenGamma = twain::ToFloat(request.ScreenGamma);

  // The tables are built aside and taken over after success, so a refusal leaves `response_` as it
  // was.
  GammaStruct tables = GammaStruct::Identity();
  if (!MakeGlimra3LUT(para, &tables, FromCap<std::int16_t>(CAP_OLBLC))) {
    GetLastError();
    return TWCC_BADVALUE;
  }
  response_ = tables;
  return TWCC_SUCCESS;
}

// The print matrix goes on the left; the order matters, as matrix products don't commute.
ColorStruct CImgTriplet::WithPrintColorAccord(const ColorStruct& matrix) const {
  return caps_.Flag(CAP_OLPRINTCOLORACCORD) ? DoMultiplicationOfMatrix(dAdbeRGBCoeff, matrix) : matrix;
}

// Reading answers the matrix that suits the present settings, not the one that was set.
Condition CImgTriplet::ImageRgbMatrixMsg(TW_UINT16 msg, TWOL_RGBMATRIX* matrix) {
  if (!(MessageBit(msg) & kReadsAndWrites)) return TWCC_BADPROTOCOL;
  if (!matrix && msg != MSG_RESET) return TWCC_BUMMER;
  if (!IsWrite(msg)) return ComputeRgbMatrix(msg != MSG_GETDEFAULT, *matrix);

  if (state_ != TwainState::kOpen) return TWCC_SEQERROR;
  // A reset stores the engine's matrix with print accord as it is set now; a later change of that
  // setting doesn't by itself alter `matrix_`.
  if (msg == MSG_SET)
    std::ranges::transform(matrix->Matrix, matrix_.begin(), twain::ToFloat);
  else
    matrix_ = WithPrintColorAccord(GetColorCoeff(FilmInLightPath(), false));
  return TWCC_SUCCESS;
}

Condition CImgTriplet::ComputeRgbMatrix(bool withRestoration, TWOL_RGBMATRIX& result) {
  const FilmType film = FilmInLightPath();
  ColorStruct matrix = GetColorCoeff(film, false);

  if (caps_.Flag(CAP_OLCOLORADJUSTMENT)) {
    // A monochrome negative goes to the conversion as positive film, and further down it gets no
    // print matrix.
    const FilmType treatedAs = film == FilmType::kMonoNegative ? FilmType::kPositive : film;
    const ColorStruct original = std::exchange(matrix, kIdentityMatrix);
    // A failure returns before `result` is written, so the host's matrix stays unchanged.
    if (!ColorMatrixConv(MakeAutoExposurePara(GlimraFilmCode(treatedAs)), original, &matrix)) return TWCC_BADVALUE;
    if (withRestoration && caps_.Flag(CAP_OLCOLORRESTORATION)) {
      Glimra3_PARA exposure;
      if (!GetLastAutoExposureResult(&exposure)) return TWCC_BUMMER;
      matrix = SaturationColorCoef(exposure.saturation, matrix);
    }
  }
  result = ToTwainMatrix(film == FilmType::kMonoNegative ? matrix : WithPrintColorAccord(matrix));
  return TWCC_SUCCESS;
}

// Light that doesn't pass through film takes the reflective profile; film kinds without a profile
// get the identity, which corrects nothing.
ColorStruct CImgTriplet::GetRedCorrectionMatrix() const {
  const auto& [reflective, positive, negative] = hardware_.dRedProfileMatrix;
  if (!caps_.IsTransmissive()) return reflective;
  switch (GetFilmTypeFromCap()) {
    case FilmType::kPositive: return positive;
    case FilmType::kColorNegative: return negative;
    default: return kIdentityMatrix;
  }
}

Condition CImgTriplet::AnswerRedCorrectionMatrix(TWOL_RGBMATRIX& matrix) {
  matrix = ToTwainMatrix(GetRedCorrectionMatrix());
  return TWCC_SUCCESS;
}

Condition CImgTriplet::SetColorSmooth(const TWOL_COLORSMOOTHING& request) {
  if (state_ != TwainState::kOpen) return TWCC_SEQERROR;
  // An engine refusal becomes TWCC_BADVALUE, whatever its cause.
  return SetColorSmoothing({request.Preview, std::to_array(request.Parameters)}) ? TWCC_SUCCESS : TWCC_BADVALUE;
}
