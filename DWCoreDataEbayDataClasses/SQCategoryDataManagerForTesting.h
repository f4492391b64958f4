#pragma once
// What tests and benchmarks steer of the category data managers; the program and the tools never
// include this header.

class SQCategoryDataManager;

class SQCategoryDataManagerForTesting
{
public:
    // Drops every store the manager has registered, so that the next lookup opens the site's
    // stores again (in the folders the test set since).
    static void unloadAll(SQCategoryDataManager& manager);
};
