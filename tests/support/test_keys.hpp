#ifndef __TESTS_SUPPORT_TEST_KEYS_HPP__
#define __TESTS_SUPPORT_TEST_KEYS_HPP__

// Key material shared by the tests: two 2048-bit RSA key pairs, the first
// also in JSON Web Key form, and keys that must be refused (an encrypted RSA
// key, an EC key pair). Made with the openssl command-line tool.

namespace ovra_test {
namespace test_keys {

// The main key pair, PKCS#1 private key and SubjectPublicKeyInfo public key.
const char PRIVATE_KEY[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIEpAIBAAKCAQEAtagun01/IQXNdXuDh2tY7tiqgxBt6DYTBdpkQU1GkrjlY2G8\n"
    "72uuw9UCEALpN3t525fGAHyyUME2HcJR98yLU/QX6V81LcQVtnQ2dnHederbYy9w\n"
    "gt7u/inNH8cwODysORWXXU4T0KJFc8Ms1zBKwcwltheSyhiVuL+BsSziPHwoipJG\n"
    "0K8bAENmzhCwVMK0GU49gfgiZojmMShSHM96k/W7OqVqp7+y0IpY+nKtqIYuc5P+\n"
    "a6HVKo7iZDWnDUJZyNHDhZknTg8qY+NrpurCrHiHpAAn/gh1XQBUNKf6yJn35Rur\n"
    "WMjaPpERsaPBdGxdhdGTCxXVvG25iTKzeDrDcwIDAQABAoIBAFNk+sZSVv8LgWei\n"
    "RN851lGMMTdLJxG4JWKGAImEFtaLwG8v8wM8/bXUh4ZfN76rVmWL1y/pDxmIobXm\n"
    "vCeVBQ+NGx8dgLXac5dX4ZrdqqGaqI3vvOivvKr8+LjSgl4G6I+qTFte2TTqEhVT\n"
    "cDX36xHuDQ/74X0a7T0r2bfDYbcfCIx9NSfWKzY49xBrIRP5SlDmWXmLqAI4PwnS\n"
    "ZtAh7V4MxuR3p7ruLTbNab68l/86po2bQl2SrUSfMuYvgEXmprbYpujx3pi2vdZo\n"
    "sPgA5AQc/7wYOV0RakLZtz7Rni1csljhvBNzF94ucmlIXA+6rg7JR/Hc+KENoH+S\n"
    "d797P1kCgYEA3jc8Eyy+0UG8fli/b0nQy1RfHq4/zGqtcKZiyVnRF0Q7tl6CqJgt\n"
    "f7n6yahD1BocgvROqvtuH6t0oV8Kbvx29XyiqygTqN8tnIHGrJOzilGRy8yphezU\n"
    "WN+b0+ZSEy0NLNxo8/0XB0sUwfHA0W2Rihjolwyb9mkpBVzC0c1DRCsCgYEA0UZg\n"
    "Kg8hNYCzVqtjoPyytkFSotrOiO1TiZI650kg7e2w91MXt1j269cB6dhJjX5PAVPV\n"
    "wSki2aKUjQAg0lS6ufBNhlP1nkShywji+y8OxOYuhQBLvf6uiY/V6gcMzSh+vBrI\n"
    "af6eo2OLNsHbs8Mvvtn4ABtY3eZbmb1C59DdcdkCgYBudIYoAdXXrhVDuFlvuAFR\n"
    "EF83oOWVdnE/zXTNIRgNuJz1yYSoyPvUwV0nX7xXcaM6dLWlx9S1aURP8i39fQCk\n"
    "hY9WBFXBWy4Q3XEj10cnOeR+qPya1V23z25lpdamMX6bDfQdU3Be77MhtElj0FLH\n"
    "khoK+vmLQjphr/omzyDggQKBgQDHcjXV/8NblUPV1tPFqu+7SPgzoyrxTpWt6AJh\n"
    "SM2sVDqzC6rvn0b8r1XwgqReyEENd9OhGs5O8mZ3Fucw7XVkHgQUgFH2u1wi/14r\n"
    "m8aMmv883HJTKbU3/zAUsRFfOTfHmBLnCbYw637S+eCkKuKHFn8HwwhnutIT7E8m\n"
    "VWWmyQKBgQCCAKNzerkCs5JqMqKI5VYs0bHfFcNFuJH2ftLV5T3vOgaA7iaHpYP/\n"
    "E2+2bDqWVfmIYh2X7XcSMmgO3ZevGFtd1sEe66FT+TAs4LssJp1n7AK+/OFiOEJA\n"
    "I/VnkTrLolRh8Wn41AUNjMPuh/ZP1M9zzfLIytuZ17FNitLZLZDGNw==\n"
    "-----END RSA PRIVATE KEY-----\n";

// The public half of PRIVATE_KEY.
const char PUBLIC_KEY[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAtagun01/IQXNdXuDh2tY\n"
    "7tiqgxBt6DYTBdpkQU1GkrjlY2G872uuw9UCEALpN3t525fGAHyyUME2HcJR98yL\n"
    "U/QX6V81LcQVtnQ2dnHederbYy9wgt7u/inNH8cwODysORWXXU4T0KJFc8Ms1zBK\n"
    "wcwltheSyhiVuL+BsSziPHwoipJG0K8bAENmzhCwVMK0GU49gfgiZojmMShSHM96\n"
    "k/W7OqVqp7+y0IpY+nKtqIYuc5P+a6HVKo7iZDWnDUJZyNHDhZknTg8qY+NrpurC\n"
    "rHiHpAAn/gh1XQBUNKf6yJn35RurWMjaPpERsaPBdGxdhdGTCxXVvG25iTKzeDrD\n"
    "cwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

// PUBLIC_KEY's modulus and exponent, base64url without padding.
const char MODULUS[] =
    "tagun01_IQXNdXuDh2tY7tiqgxBt6DYTBdpkQU1GkrjlY2G872uuw9UCEALpN3t5"
    "25fGAHyyUME2HcJR98yLU_QX6V81LcQVtnQ2dnHederbYy9wgt7u_inNH8cwODys"
    "ORWXXU4T0KJFc8Ms1zBKwcwltheSyhiVuL-BsSziPHwoipJG0K8bAENmzhCwVMK0"
    "GU49gfgiZojmMShSHM96k_W7OqVqp7-y0IpY-nKtqIYuc5P-a6HVKo7iZDWnDUJZ"
    "yNHDhZknTg8qY-NrpurCrHiHpAAn_gh1XQBUNKf6yJn35RurWMjaPpERsaPBdGxd"
    "hdGTCxXVvG25iTKzeDrDcw";
const char EXPONENT[] = "AQAB";

// A second key pair, unrelated to the first.
const char OTHER_PRIVATE_KEY[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIEpAIBAAKCAQEArfGPeai79U5614qRrdLHBTJYVPefnAXf+jyJsPpZe051VLP3\n"
    "iF4suYnM1eP0E8qXzd0qaYVd8vScpC8uUrsXff4O4cmbMDCX0a+36Fa5nh4FVQLT\n"
    "me7jWRHSuDvqhKgTkH463lSPAbA84hhBu5Sz1YsBrrBqejbkxTc+xcj8Z+a7GVRF\n"
    "a6J+wUGv/OJ7GVFJFSruwkDDcZqfDtWH6NmNHn5053LPABqmqlGf3tgOLe4vNHNp\n"
    "e4qsWYEVvfGTYGhu42tpBQpFBVB6qFFf6kkh8z/4pXaSckmu9BmiDcymxyf3QA34\n"
    "U8sXVsCce/8eTV5TVnaYymLwZWRqECONwEdHswIDAQABAoIBAEUKB8Rl8JRg3ekH\n"
    "GuM/MbciUGUJE9S9kDSmKpCQDUwfy/oepDUADAhoZWDP5WSlmLMhAWB4it2PsUyJ\n"
    "XX2AvMZJPGbpuiraXqffcsNJCMt1ZvBi+tGyO5JyvIxbW63jeEB1ma/9J/WnmcKz\n"
    "lgN59hbf4X8QjnKLrymHz+Z465XhGvotksyfRYXL5blP2Zvin7ZXDylYxX/fOZxJ\n"
    "8V7rkvMMhTD5TOaXNYx5/0SHWVle+mdzY7/8QRsZ5GijTmySGoewaiP93wQzBcWh\n"
    "KVuxeFeSjpbLT6cLAlx1QNNmfiZ2M9ZGLmC5hAufjiHPaMFYaaVb9tdE7yCqyJms\n"
    "c+lk8IECgYEA2CpqgXke8iiJ/Y89l/48gpPSB7kC9FoGovOxjip+eOJmB2qUOq9w\n"
    "vSx/qVIBAMGvm2iiZvB0+Xt4Um8pBtNfwtKo7vnL4WV2AoimmU1hQY6ose5Cpo7L\n"
    "2I15MWQgLDP1vy1FRlViyQkD9Har1Z+PmOZu2HtgIK6/jhhtJof15mMCgYEAzf9S\n"
    "0ykYQSjxN1FI5fttoSMTpGJ8X6OtFgOQfhXHg+Q8F2DvIlmtdCSo3fXsNo29+Cgc\n"
    "9KcxPpXOgWInjKuTuSgnWtyYJ4fmBgiHtdWa4BtrZpbTLItnEeOKTbLueyf1YBCj\n"
    "aKo0I0PSDe1WA6mBTe0e+bZjtT5SQYdPmhAx8nECgYEAvv4TJpyO5CU/bwKNyGrA\n"
    "qhrTmzEz1BRrArVQry0Km+Jlha38lDGI6gyUK1WiPzni3+w+ebeBkyEtuaAv3rEK\n"
    "Tkf1LVkWc+tCrpBwqsj84oCausOqriFDKO4vI52083lha24jZDZzVu8ZSHlF8DTQ\n"
    "GqeXTr0LvTTJWVJptn6wnMMCgYBGgww1zY5I15vh5IgAeRTooFob3b5W+m7H50Zx\n"
    "ckEOC3TqR7rzViECbX4EJCbL8a7CH/Dxab14f8zlCtUg2KZDLdRyzKmkdmctT4Qs\n"
    "oMZXyer0fdIhIEKSpAF2YTYyn9XlISzeKcyY+aEQNVpI/J+PLgh5T45HvuJnHcsI\n"
    "oFyIcQKBgQCAZMVNsyOR/xB980P5X1qTXqCt/XzThZy0jM/9oQff2MxKOo9m8EnO\n"
    "PoGu9E9bx1V+xsMtGOX49t9esldqE8abQeARF+sBglhzOQcHkxjpuQwlk3o3oYrV\n"
    "3R2uWQhArnqXk2sDOJNvHKJP6UkdVCXW2XRCuwg6lBwcYLgdm7rh+g==\n"
    "-----END RSA PRIVATE KEY-----\n";

// The public half of OTHER_PRIVATE_KEY.
const char OTHER_PUBLIC_KEY[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEArfGPeai79U5614qRrdLH\n"
    "BTJYVPefnAXf+jyJsPpZe051VLP3iF4suYnM1eP0E8qXzd0qaYVd8vScpC8uUrsX\n"
    "ff4O4cmbMDCX0a+36Fa5nh4FVQLTme7jWRHSuDvqhKgTkH463lSPAbA84hhBu5Sz\n"
    "1YsBrrBqejbkxTc+xcj8Z+a7GVRFa6J+wUGv/OJ7GVFJFSruwkDDcZqfDtWH6NmN\n"
    "Hn5053LPABqmqlGf3tgOLe4vNHNpe4qsWYEVvfGTYGhu42tpBQpFBVB6qFFf6kkh\n"
    "8z/4pXaSckmu9BmiDcymxyf3QA34U8sXVsCce/8eTV5TVnaYymLwZWRqECONwEdH\n"
    "swIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

// An RSA key encrypted with the pass phrase "secret".
const char ENCRYPTED_PRIVATE_KEY[] =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIIC3TBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQIqhwPlxyMpAMCAggA\n"
    "MAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAECBBCM1EuLLyl3FARkVBvh1hRgBIIC\n"
    "gECGMH1x2GePQH8/5hpGCgbwF6MpO/g9UeOmSLZNAUqDWpWanp/uX5ftSYEuk9uz\n"
    "76sis8Ln7da3KG5y4nNWPtE5svA65W59xrcNWOzK2S0dPofHUaC6LyWl/xTnoO4y\n"
    "8AYwTwVp+6G/wiEhnM8ZYqcLU+ZLSI9rQbhluRDBOxeZKI20CO7QRYYqiwhVk7PT\n"
    "1mpWd04loytibJcca8xXuN3tUFrXAqju7bNn21bkRE2RkVcfWrNZTtXbhnTwAj0m\n"
    "gi3Z2aHxC9Z3Ee3HmFplVTvGoEakDSq8e4vuw5qxNIMS3BEWde+R66xoxRcNSd14\n"
    "Wk5tEbIiVaJ42lWGOZdOV1tmiRQcNJqnhLeu6lnQU2G3wvZcmUQA277u/ZvWTWcA\n"
    "TbaFOOCm0dY7MZQxJduBWoecE6/XhnxFenzQtsnLqVWegrkmlID2g6NgGTUBBv4T\n"
    "eWYMr0ICA46X3KlNFM3Zm/+liafSeZtZ+lJIqZJdS1xWX5GImnEKJ1ZtBP7Y20aq\n"
    "hNpuvgFJ4Lr2JKDzZf7cdvfhzLLU/bD3HH+rPzCq9oM8ZUdz8kFLEirsdDh7HaUy\n"
    "Sqw46WdF1D2XOQjMR+Bo7sDwvzTdqWBge1B9Ll1GOkZa8K4l3oWuwdTjjOyITTC6\n"
    "/400m9V3lOQxywv3WT2VaG2M8rKwyGjenrtlcVZXThlaJUPlL73eka9BwS33xDdd\n"
    "yZEs/n7wYo44bNxb/oSJQh/XpT1F6D3k7WX8M4YdU5rKjXtpaTD6WhUD9y1fI2qP\n"
    "Btmq5y4wrIjYIPDaRuZtyPTlDOCn8l7OmNeRKkd52H01LFVCkZAVKK+g0r05z4pL\n"
    "xAqAMyTGXqCwCcg0gZVcvYM=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";

// An EC (P-256) key pair: PEM, but not RSA.
const char EC_PRIVATE_KEY[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEII5qaiZLwGW8sO2pVWGFyfY0dU/KDTgIS58yYPNUrc2QoAoGCCqGSM49\n"
    "AwEHoUQDQgAEFpMdseHiE60AsFIh9YbgQdM975cHvDDiBeuQm6KplZsbUIQCLIKH\n"
    "hLNtEut+PvpJMtNKXRnUaEDtvZZABuQKPw==\n"
    "-----END EC PRIVATE KEY-----\n";

// The public half of EC_PRIVATE_KEY.
const char EC_PUBLIC_KEY[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEFpMdseHiE60AsFIh9YbgQdM975cH\n"
    "vDDiBeuQm6KplZsbUIQCLIKHhLNtEut+PvpJMtNKXRnUaEDtvZZABuQKPw==\n"
    "-----END PUBLIC KEY-----\n";

} // namespace test_keys {
} // namespace ovra_test {

#endif // __TESTS_SUPPORT_TEST_KEYS_HPP__
