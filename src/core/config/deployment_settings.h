// Settings of a deployment rather than of a user: backend address and key, error-reporting DSN and
// the maker's web addresses. Read once from resources/deployment.ini; the environment variables
// VELMOR_SUPABASE_URL, VELMOR_SUPABASE_KEY and VELMOR_SENTRY_DSN override their entries.
// An empty value switches the feature off.
#pragma once

#include <QString>

struct DeploymentSettings {
    QString supabase_url;
    QString supabase_key;
    QString sentry_dsn;
    QString organization_domain;
    QString product_page;
    QString privacy_policy_page;

    // Reads `ini_path` (missing file: all empty) and applies the environment overrides.
    static DeploymentSettings load(const QString& ini_path);
    // The settings in force: the resource folder's file (read once) with the environment
    // overrides as they stand at the call.
    static DeploymentSettings current();
};
