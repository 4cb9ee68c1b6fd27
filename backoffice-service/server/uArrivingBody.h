// The back-office server's request body type for Beast's parser.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A request body that costs memory as its bytes arrive. Each piece is counted against the
// connection's address (Take) before it is kept; one that would pass an allowance fails the
// read with no_buffer_space. The bytes go into blocks of at most ARRIVING_BODY_BLOCK, each taken
// when the first byte for it comes: a declared length reserves nothing, and a body that grows holds
// no more than what arrived and part of one block (a text that doubled as it grew could hold twice
// that, freed copies included). Whole, it is joined into one text.
constexpr size_t ARRIVING_BODY_BLOCK = 1024 * 1024;

struct TArrivingBody {
    struct value_type {
        std::vector<std::string> Blocks;
        uint64_t Size = 0;
        std::function<bool(size_t)> Take;

        // The whole body as one text; each block goes once it is copied.
        std::string Join()
        {
            std::string Whole;
            if (Blocks.size() == 1) {
                Whole = std::move(Blocks.front());
            } else {
                Whole.reserve(Size);
                for (std::string &Block : Blocks) {
                    Whole += Block;
                    OPENSSL_cleanse(Block.data(), Block.size());
                    std::string().swap(Block);
                }
            }
            Blocks.clear();
            return Whole;
        }
        void Wipe()
        {
            for (std::string &Block : Blocks)
                OPENSSL_cleanse(Block.data(), Block.size());
            Blocks.clear();
        }
    };

    class reader {
    public:
        template <bool isRequest, class TFields>
        reader(boost::beast::http::header<isRequest, TFields> &, value_type &ABody) : FBody(ABody)
        {
        }
        void init(const boost::optional<uint64_t> &ALength, boost::beast::error_code &AError)
        {
            FLength = ALength.value_or(UINT64_MAX);
            AError = {};
        }
        template <class TBuffers>
        size_t put(const TBuffers &ABuffers, boost::beast::error_code &AError)
        {
            const size_t Size = boost::beast::buffer_bytes(ABuffers);
            if (!FBody.Take || !FBody.Take(Size)) {
                AError = boost::asio::error::no_buffer_space;
                return 0;
            }
            AError = {};
            for (const auto Buffer : boost::beast::buffers_range_ref(ABuffers))
                Keep(static_cast<const char *>(Buffer.data()), Buffer.size());
            return Size;
        }
        void finish(boost::beast::error_code &AError) { AError = {}; }

    private:
        void Keep(const char *AData, size_t ASize)
        {
            while (ASize > 0) {
                if (FBody.Blocks.empty() ||
                    FBody.Blocks.back().size() == FBody.Blocks.back().capacity()) {
                    FBody.Blocks.emplace_back();
                    FBody.Blocks.back().reserve(static_cast<size_t>(
                        std::min<uint64_t>(ARRIVING_BODY_BLOCK, FLength - FBody.Size)));
                }
                std::string &Block = FBody.Blocks.back();
                const size_t Part = std::min(ASize, Block.capacity() - Block.size());
                Block.append(AData, Part);
                FBody.Size += Part;
                AData += Part;
                ASize -= Part;
            }
        }

        value_type &FBody;
        uint64_t FLength = UINT64_MAX; // as declared; unknown for a chunked body
    };
};
