#pragma once
// What tests steer of the category data downloads; the program and the tools never include this
// header (the program's downloads keep the standard time-outs).

class SQEbayDataDownloader;

class SQEbayDataDownloaderForTesting
{
public:
    // Time-outs of each exchange of the downloader (seconds).
    static void setTimeouts(SQEbayDataDownloader& downloader, int connectSeconds, int inactivitySeconds);
};
