#pragma once
// TCrypt: the stored-password scrambler. A password becomes a longer text of the 64-character
// alphabet (digits, letters, "+", "/") in which two carrier characters per password character are
// mixed with random fillers; the same password scrambles differently every time and always reads
// back. Stateless: class functions only. Texts are UTF-8 at this interface; the format works on
// 16-bit character codes.

#include <cstdint>
#include <string>

class TCrypt {
public:
    static constexpr const char* kAlphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
    // The one-character failure result of DecodePWDEx (code 1).
    static constexpr const char* kDecodeFailure = "\x01";

    // The build's scrambler key (a build setting), shared by every caller.
    static std::string ScramblerKey();

    // "" when SecurityString is not valid. Passwords may only hold characters up to U+00FF: any
    // other character raises Exception, because the format can't carry it and silently storing a
    // different password would lose it.
    static std::string EncodePWDEx(const std::string& Data, const std::string& SecurityString,
                                   std::int32_t MinV, std::int32_t MaxV);
    // "" when Data holds no carrier; kDecodeFailure when SecurityString is not valid or the
    // carriers don't pair up.
    static std::string DecodePWDEx(const std::string& Data, const std::string& SecurityString);
    // Count characters drawn from Chars without repetition; fewer when Chars runs out.
    static std::string MakeRNDString(const std::string& Chars, std::int32_t Count);
    static std::string GeneratePWDSecutityString();
    // Every 16-bit unit replaced by its bitwise complement; applying it twice gives Value back.
    static std::u16string EnDeCrypt(const std::u16string& Value);

    static bool IsValidSecurityString(const std::string& SecurityString);
};
