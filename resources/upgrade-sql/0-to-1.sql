CREATE TABLE meta_info (property TEXT UNIQUE, value TEXT);
INSERT INTO meta_info (property, value) VALUES ('dbVersion', '1');
