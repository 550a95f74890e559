// The eight descriptors and what their factories log for good and bad
// parameters.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mesos/hook.hpp>
#include <mesos/mesos.hpp>
#include <mesos/module.hpp>
#include <mesos/module/authenticatee.hpp>
#include <mesos/module/authenticator.hpp>
#include <mesos/module/authorizer.hpp>
#include <mesos/module/hook.hpp>
#include <mesos/module/http_authenticator.hpp>
#include <mesos/module/isolator.hpp>
#include <mesos/slave/isolator.hpp>

#include "support/module_parameters.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_environment.hpp"

using namespace ovra_test;

using mesos::modules::Module;
using mesos::modules::ModuleBase;

extern Module<process::http::authentication::Authenticator>
    com_corvanta_ovra_http_Authenticator;
extern Module<mesos::Authorizer> com_corvanta_ovra_Authorizer;
extern Module<mesos::Authenticatee> com_corvanta_ovra_ClassicRPCAuthenticatee;
extern Module<mesos::Authenticator> com_corvanta_ovra_ClassicRPCAuthenticator;
extern Module<mesos::Hook> com_corvanta_ovra_SecretsHook;
extern Module<mesos::slave::Isolator> com_corvanta_ovra_SecretsIsolator;
extern Module<mesos::Hook> com_corvanta_ovra_SSLExecutorHook;
extern Module<mesos::slave::Isolator> com_corvanta_ovra_SSLExecutorIsolator;

namespace {

// Runs a factory and returns the ERROR lines it logged; the factory must
// return null (no module object can be built by it yet, or the parameters
// are bad).
template <typename T>
std::vector<std::string> errorsOf(
    const Module<T>& module,
    const mesos::Parameters& given)
{
  LogCapture log;
  T* created = module.create(given);
  EXPECT_EQ(nullptr, created);
  delete created;
  return log.texts(google::GLOG_ERROR);
}


// Runs a factory that must succeed: a module object and no ERROR line.
template <typename T>
void expectCreated(const Module<T>& module, const mesos::Parameters& given)
{
  LogCapture log;
  T* created = module.create(given);
  EXPECT_NE(nullptr, created);
  EXPECT_TRUE(log.texts(google::GLOG_ERROR).empty());
  delete created;
}


class ModuleFactoriesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char* name :
         {"OVRA_HOST",
          "OVRA_NETWORK_TIMEOUT",
          "OVRA_SERVICE_ACCOUNT_CREDENTIAL",
          "OVRA_AUDIT_LOG"}) {
      environment_.unset(name);
    }
  }

  ScopedEnvironment environment_;
};

} // namespace {


TEST(ModuleDescriptorsTest, FieldValues)
{
  struct Case
  {
    const ModuleBase& module;
    const char* kind;
    const char* description;
    bool classic;
  };

  const Case cases[] = {
      {com_corvanta_ovra_http_Authenticator,
       "HttpAuthenticator",
       "OVRA HTTP authenticator module.",
       false},
      {com_corvanta_ovra_Authorizer,
       "Authorizer",
       "OVRA authorizer module.",
       false},
      {com_corvanta_ovra_ClassicRPCAuthenticatee,
       "Authenticatee",
       "Classic RPC-style authenticatee module, backed by OVRA IAM.",
       true},
      {com_corvanta_ovra_ClassicRPCAuthenticator,
       "Authenticator",
       "Classic RPC-style mesos authenticator module, backed by OVRA IAM.",
       true},
      {com_corvanta_ovra_SecretsHook, "Hook", "Secrets Hook module.", false},
      {com_corvanta_ovra_SecretsIsolator,
       "Isolator",
       "Secrets Isolator module.",
       false},
      {com_corvanta_ovra_SSLExecutorHook,
       "Hook",
       "SSL executor hook module.",
       false},
      {com_corvanta_ovra_SSLExecutorIsolator,
       "Isolator",
       "SSL Executor Isolator module.",
       false},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_STREQ("2", c.module.moduleApiVersion);
    EXPECT_STREQ("1.2.0", c.module.mesosVersion);
    EXPECT_STREQ(c.kind, c.module.kind);
    EXPECT_STREQ("Corvanta", c.module.authorName);
    EXPECT_STREQ(c.description, c.module.description);
    ASSERT_NE(nullptr, c.module.authorEmail);
    if (c.classic) {
      ASSERT_NE(nullptr, c.module.compatible);
      EXPECT_TRUE(c.module.compatible());
      EXPECT_STRNE(
          com_corvanta_ovra_Authorizer.authorEmail, c.module.authorEmail);
    } else {
      EXPECT_EQ(nullptr, c.module.compatible);
    }
  }
}


TEST_F(ModuleFactoriesTest, HttpAuthenticatorChecksHost)
{
  EXPECT_EQ(
      std::vector<std::string>{
          "Failed to parse parameters: 'host' is required"},
      errorsOf(com_corvanta_ovra_http_Authenticator, parameters({})));

  EXPECT_EQ(
      std::vector<std::string>{
          "Invalid authenticator host parameter, expected 'agent' or "
          "'master', got Master"},
      errorsOf(
          com_corvanta_ovra_http_Authenticator,
          parameters({{"host", "Master"}})));

  expectCreated(
      com_corvanta_ovra_http_Authenticator, parameters({{"host", "agent"}}));
}


TEST_F(ModuleFactoriesTest, EnvironmentHostReachesTheFactory)
{
  environment_.set("OVRA_HOST", "Agent");
  EXPECT_EQ(
      std::vector<std::string>{
          "Invalid authenticator host parameter, expected 'agent' or "
          "'master', got Agent"},
      errorsOf(com_corvanta_ovra_http_Authenticator, parameters({})));

  // A parameter beats the environment.
  expectCreated(
      com_corvanta_ovra_http_Authenticator, parameters({{"host", "master"}}));
}


TEST_F(ModuleFactoriesTest, AuthorizerValidatesAfterLoading)
{
  EXPECT_EQ(
      std::vector<std::string>{
          "Failed to validate parameters: 'service_account_credential' "
          "is required on non master nodes."},
      errorsOf(com_corvanta_ovra_Authorizer, parameters({{"host", "agent"}})));

  expectCreated(com_corvanta_ovra_Authorizer, parameters({{"host", "master"}}));
}


TEST_F(ModuleFactoriesTest, UnknownParameterFailsEveryFlagLoadingFactory)
{
  const mesos::Parameters unknown =
      parameters({{"host", "master"}, {"bogus", "1"}});
  const std::vector<std::string> expected = {
      "Failed to parse parameters: Failed to load unknown flag 'bogus'"};

  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_http_Authenticator, unknown));
  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_Authorizer, unknown));
  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_SecretsHook, unknown));
  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_SecretsIsolator, unknown));
  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_SSLExecutorHook, unknown));
  EXPECT_EQ(expected, errorsOf(com_corvanta_ovra_SSLExecutorIsolator, unknown));
}


TEST_F(ModuleFactoriesTest, ClassicPairReportsInitializationErrors)
{
  EXPECT_EQ(
      std::vector<std::string>{
          "Error initializing module "
          "'com_corvanta_ovra_ClassicRPCAuthenticatee': Failed to parse "
          "parameters: Failed to load unknown flag 'host'"},
      errorsOf(
          com_corvanta_ovra_ClassicRPCAuthenticatee,
          parameters({{"host", "agent"}})));

  EXPECT_EQ(
      std::vector<std::string>{
          "Error initializing module "
          "'com_corvanta_ovra_ClassicRPCAuthenticator': Failed to parse "
          "parameters: Failed to load flag 'shell_timeout': Failed to "
          "load value 'soon': Failed to convert '' to number"},
      errorsOf(
          com_corvanta_ovra_ClassicRPCAuthenticator,
          parameters({{"shell_timeout", "soon"}})));
}


TEST_F(ModuleFactoriesTest, SecretsAndSslFactoriesLoadTheirFlags)
{
  EXPECT_EQ(
      std::vector<std::string>{
          "Failed to parse parameters: Failed to load flag 'store_url': "
          "Failed to load value 'store': Missing scheme in url string"},
      errorsOf(
          com_corvanta_ovra_SecretsHook,
          parameters(
              {{"store_url", "store"},
               {"special_secret_protobuf_label", "S"},
               {"special_secret_space_label", "P"}})));

  // Created although its check fails: the check's error is the only sign.
  {
    LogCapture log;
    mesos::slave::Isolator* isolator =
        com_corvanta_ovra_SecretsIsolator.create(parameters(
            {{"store_url", "http://127.0.0.1:1/"},
             {"special_secret_protobuf_label", "S"},
             {"special_secret_space_label", "P"}}));
    EXPECT_NE(nullptr, isolator);
    EXPECT_EQ(
        std::vector<std::string>{
            "Failed to validate parameters: The flag "
            "'service_account_credential' is required by the secrets "
            "modules"},
        log.texts(google::GLOG_ERROR));
    delete isolator;
  }

  EXPECT_EQ(
      std::vector<std::string>{
          "Failed to parse parameters: Flag 'ca_file' is required, but "
          "it was not provided"},
      errorsOf(com_corvanta_ovra_SSLExecutorHook, parameters({})));

  // The SSL files are read only when a container is prepared.
  const mesos::Parameters files =
      parameters({{"ca_file", "/a"}, {"cert_file", "/b"}, {"key_file", "/c"}});
  expectCreated(com_corvanta_ovra_SSLExecutorHook, files);
  expectCreated(com_corvanta_ovra_SSLExecutorIsolator, files);
}


TEST_F(ModuleFactoriesTest, DeprecatedCredentialPathWarnsBeforeReading)
{
  LogCapture log;
  mesos::Authorizer* authorizer =
      com_corvanta_ovra_Authorizer.create(parameters(
          {{"host", "master"},
           {"service_account_credential", "/nonexistent/credential"}}));
  EXPECT_EQ(nullptr, authorizer);

  const std::vector<std::string> warnings = log.texts(google::GLOG_WARNING);
  ASSERT_EQ(1u, warnings.size());
  EXPECT_EQ(0u, warnings[0].find("Specifying an absolute filename"));

  EXPECT_EQ(
      std::vector<std::string>{
          "Failed to parse parameters: Failed to load flag "
          "'service_account_credential': Failed to load value "
          "'/nonexistent/credential': Error reading file "
          "'/nonexistent/credential': Failed to open file: No such file "
          "or directory"},
      log.texts(google::GLOG_ERROR));
}


// A credential given inline holds a private key: when it does not load,
// neither the load error nor the JSON error may quote it.
TEST_F(ModuleFactoriesTest, InlineCredentialNeverReachesTheLog)
{
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----MIIEsecret";
  const std::vector<std::string> credentials = {
      // Missing fields.
      "{\"uid\": \"svc\", \"private_key\": \"" + key + "\"}",
      // A syntax error, whose text picojson quotes.
      "{\"uid\": \"svc\", \"private_key\": \"" + key + "\" oops}",
      // Trailing characters, quoted likewise.
      "{\"uid\": \"svc\", \"private_key\": \"" + key + "\"} " + key,
  };

  for (const std::string& credential : credentials) {
    SCOPED_TRACE(credential);
    LogCapture log;
    EXPECT_EQ(
        nullptr,
        com_corvanta_ovra_Authorizer.create(parameters(
            {{"host", "agent"}, {"service_account_credential", credential}})));

    const std::vector<std::string> errors = log.texts(google::GLOG_ERROR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(
        0u,
        errors[0].find("Failed to parse parameters: Failed to load flag "
                       "'service_account_credential': Failed to load value "
                       "'<inline credential, not shown>': "));
    for (const LogCapture::Line& line : log.lines()) {
      EXPECT_EQ(std::string::npos, line.text.find("MIIEsecret")) << line.text;
    }
  }
}
